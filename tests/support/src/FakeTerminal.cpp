#include "testsupport/FakeTerminal.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

// The value of Content-Length in a raw request header, or 0.
std::size_t contentLength(const std::string& header) {
    std::string lower;
    for (const char c : header) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

// Starts one asynchronous operation (`start` gets the flag its handler sets)
// and runs the io_context until it completes, the deadline passes (none:
// no deadline) or `stopping` is set. An operation that did not complete is
// cancelled and its handler run before this returns false.
template <class Start, class Cancel>
bool runOperation(net::io_context& context, const std::atomic<bool>& stopping,
                  const Clock::time_point* deadline, Start start, Cancel cancel) {
    bool done = false;
    start(done);
    context.restart();
    while (!done && !stopping) {
        const std::size_t ran = deadline ? context.run_one_until(*deadline) : context.run_one();
        if (ran == 0) break;  // the deadline passed
    }
    if (done) return true;
    cancel();
    context.restart();
    while (!done && context.run_one() > 0) {
    }
    return false;
}

}  // namespace

FakeTerminal::FakeTerminal(Script script, Options options)
    : script_(std::move(script)), options_(std::move(options)), acceptor_(context_) {
    const net::ip::address address = net::ip::make_address(options_.address);
    // Tests talk to this machine only.
    if (!address.is_loopback()) {
        throw std::invalid_argument("a fake terminal listens on loopback only, not on " + options_.address);
    }
    const tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
}

FakeTerminal::FakeTerminal(Script script) : FakeTerminal(std::move(script), Options{}) {}

FakeTerminal::~FakeTerminal() {
    stopping_ = true;
    // Wakes the serving thread out of a wait for the next client.
    net::post(context_, [] {});
    thread_.join();
    for (const std::string& problem : problems_) ADD_FAILURE() << problem;
}

std::string FakeTerminal::where() const {
    const bool v6 = options_.address.find(':') != std::string::npos;
    return (v6 ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(port_);
}

std::vector<std::string> FakeTerminal::receivedRequests(std::size_t count) {
    // A second longer than the serving thread's own limits, so that a client
    // stuck inside its exchange is reported as such, not as missing.
    const auto limit = options_.waitLimit + std::chrono::seconds(1);
    std::unique_lock lock(mutex_);
    if (!served_.wait_for(lock, limit, [&] { return requests_.size() >= count; })) {
        ADD_FAILURE() << "the fake terminal at " << where() << " served " << requests_.size() << " of "
                      << count << " expected client(s) within " << limit.count() << " ms ("
                      << connections_ << " connected)";
    }
    return requests_;
}

std::string FakeTerminal::receivedRequest() {
    const std::vector<std::string> requests = receivedRequests(1);
    return requests.empty() ? std::string() : requests.front();
}

void FakeTerminal::noteProblem(std::string problem) {
    std::lock_guard lock(mutex_);
    problems_.push_back("the fake terminal at " + where() + ": " + std::move(problem));
}

void FakeTerminal::serve() {
    while (!stopping_) {
        tcp::socket socket(context_);
        error_code ec;
        // Waiting for a client has no limit of its own: the test that
        // expects one waits in receivedRequests(), and the fake's end stops it.
        const bool accepted = runOperation(
            context_, stopping_, nullptr,
            [&](bool& done) {
                acceptor_.async_accept(socket, [&](error_code e) {
                    ec = e;
                    done = true;
                });
            },
            [&] { acceptor_.cancel(ec); });
        if (!accepted || ec) return;
        bool closedWithoutAWord = false;
        std::string request = serveClient(socket, closedWithoutAWord);
        if (closedWithoutAWord) {
            // A reachability check (connect, close): no client of the script.
            ++probes_;
            continue;
        }
        if (options_.served) options_.served(request);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        served_.notify_all();
        if (!options_.everyConnection) return;
    }
}

std::string FakeTerminal::serveClient(tcp::socket& socket, bool& closedWithoutAWord) {
    const std::string limit = std::to_string(options_.waitLimit.count()) + " ms";
    std::array<char, 4096> chunk;
    error_code ec;
    const auto cancel = [&] {
        error_code ignored;
        socket.cancel(ignored);
    };
    // Reads what the client sends next; false on a close, an error or the deadline.
    const auto readSome = [&](std::string& into, const Clock::time_point& deadline) {
        std::size_t received = 0;
        const bool completed = runOperation(
            context_, stopping_, &deadline,
            [&](bool& done) {
                socket.async_read_some(net::buffer(chunk), [&](error_code e, std::size_t n) {
                    ec = e;
                    received = n;
                    done = true;
                });
            },
            cancel);
        into.append(chunk.data(), received);
        return completed && !ec;
    };
    const auto timedOut = [&](const Clock::time_point& deadline) {
        return !stopping_ && Clock::now() >= deadline;
    };

    // The whole request: header, then as many bytes as it announces.
    std::string request;
    const auto requestDeadline = Clock::now() + options_.waitLimit;
    std::size_t headerEnd = std::string::npos;
    std::size_t total = 0;
    while (headerEnd == std::string::npos || request.size() < total) {
        const bool silentSoFar = request.empty();
        if (!readSome(request, requestDeadline)) {
            closedWithoutAWord = request.empty() && (ec == net::error::eof || ec == net::error::connection_reset);
            if (silentSoFar && !closedWithoutAWord) ++connections_;
            if (timedOut(requestDeadline)) {
                noteProblem("no complete request within " + limit + " (" + std::to_string(request.size()) +
                            " bytes came)");
            }
            return request;
        }
        // A client counts from its first byte: a probe sends none.
        if (silentSoFar) ++connections_;
        if (headerEnd == std::string::npos) {
            headerEnd = request.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                total = headerEnd + 4 + contentLength(request.substr(0, headerEnd + 2));
            }
        }
    }

    for (const Step& step : script_) {
        switch (step.kind) {
        case Step::Kind::Send: {
            const auto deadline = Clock::now() + options_.waitLimit;
            const bool sent = runOperation(
                context_, stopping_, &deadline,
                [&](bool& done) {
                    net::async_write(socket, net::buffer(step.bytes), [&](error_code e, std::size_t) {
                        ec = e;
                        done = true;
                    });
                },
                cancel);
            if (!sent && timedOut(deadline)) noteProblem("the client took no answer bytes within " + limit);
            if (!sent || ec) return request;
            break;
        }
        case Step::Kind::Pause:
            std::this_thread::sleep_for(step.pause);
            break;
        case Step::Kind::AwaitClientClose: {
            const auto deadline = Clock::now() + options_.waitLimit;
            std::string ignored;
            while (readSome(ignored, deadline)) ignored.clear();
            if (timedOut(deadline)) noteProblem("the client did not close its connection within " + limit);
            return request;
        }
        case Step::Kind::Reset:
            socket.set_option(net::socket_base::linger(true, 0), ec);
            socket.close(ec);
            return request;
        }
    }
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
    return request;
}

std::uint16_t unusedLoopbackPort() {
    net::io_context context;
    tcp::acceptor probe(context, tcp::endpoint(net::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

}  // namespace testsupport
