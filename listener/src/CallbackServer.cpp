// The receiver's HTTP server on Boost.Asio and Boost.Beast. One session per
// connection, each on its own strand; the accept loop runs on a strand of
// its own and pauses while the connection limit is reached.

#include "listener/CallbackServer.h"

#include "AddressText.h"
#include "listener/RequestHandling.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace listener {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

namespace {

// After an error answer the peer may still be sending; reading (and
// dropping) for a moment lets it see the answer instead of a reset.
constexpr auto kDrainTime = 2s;
// Wait before accepting again after the system refused an accept (out of
// descriptors, for instance).
constexpr auto kAcceptRetry = 100ms;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// Connections beyond the limit that are being answered 503 at the same
// time; further ones wait in the system's queue.
constexpr std::size_t kSurplusConnections = 64;

#if defined(__unix__) || defined(__APPLE__)
// Many systems give a process 1024 descriptors in all: too few for 1024
// connections and the rest. Raise the soft limit as far as the hard one allows.
void allowDescriptors(std::size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(wanted), limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}
#else
void allowDescriptors(std::size_t) {}
#endif

#ifdef __GLIBC__
// glibc serves a large block from its heap once a block of that size was
// given back, and keeps the heap's memory: bodies growing and going by the
// hundred would leave far more resident than the budget. A fixed threshold
// gives every body above 128 KiB memory of its own, returned when it goes.
void returnLargeBodiesToTheSystem() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }
#else
void returnLargeBodiesToTheSystem() {}
#endif

#ifdef _WIN32
// Without it another program could bind the same port with SO_REUSEADDR
// and take callbacks away from us.
using ExclusiveAddressUse = net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
#endif

}  // namespace

namespace detail {

struct ServerCore {
    ServerCore(ServerSettings s, CallbackHandler h, RefusalHandler r)
        : settings(std::move(s)),
          handler(std::move(h)),
          refusals(std::move(r)),
          budget(settings.bodyMemory, smallBodyReserve(settings)) {}

    ServerSettings settings;
    CallbackHandler handler;
    RefusalHandler refusals;
    MemoryBudget budget;
    std::atomic<std::size_t> open{0};
    std::atomic<std::size_t> surplus{0};  // connections beyond the limit, being refused
    std::atomic<bool> stopping{false};
    bool acceptPaused = false;  // only touched on acceptStrand
    // Declared after what sessions use on their way out: the context's
    // destruction ends the remaining sessions.
    net::io_context context;
    net::strand<net::io_context::executor_type> acceptStrand{context.get_executor()};
    tcp::acceptor acceptor{context};
    net::steady_timer retryTimer{context};
    net::executor_work_guard<net::io_context::executor_type> work{context.get_executor()};
    std::vector<std::thread> threads;

    void accept();
    void connectionClosed(bool wasSurplus);
    void refuse(const std::string& senderIp, const ReadRefusal& refusal);
};

}  // namespace detail

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(detail::ServerCore& core, tcp::socket&& socket, bool surplus);
    ~Session();
    void start();

private:
    void refuse(ReadRefusal refusal);
    void readRequest();
    void readSome();
    void onRead(error_code ec, std::size_t bytes);
    bool headerRead();
    void onReadError(error_code ec);
    void handleRequest();
    void reply(http::status status, std::string body, bool keepAlive, unsigned version);
    void drainThenClose();
    void drainSome();
    void closeNow();
    // The idle time-out: a watchdog timer closes the connection once the
    // wait that began last has lasted too long. Cheaper than a deadline set
    // and cancelled around every read and write.
    void waitAtMost(std::chrono::steady_clock::duration limit);
    void watch();
    // The body's minimum rate: once its grace has passed, the body must
    // have come at the rate on average since its header, or the watchdog
    // drops the sender.
    std::chrono::steady_clock::time_point bodyDeadline() const;

    detail::ServerCore& core_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    http::response<http::string_body> response_;
    std::string senderIp_;
    const bool surplus_;
    bool continueSent_ = false;
    bool headerChecked_ = false;
    bool bodyTimed_ = false;  // a body is being read and must keep its rate
    bool tooSlow_ = false;    // it did not: the read is being cancelled
    std::chrono::steady_clock::time_point bodyStart_;
    std::uint64_t bodyBytes_ = 0;
    std::unique_ptr<std::array<char, 16 * 1024>> drainBuffer_;
    net::steady_timer watchdog_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

// The accept loop needs Session complete.

void detail::ServerCore::accept() {
    if (stopping) return;
    if (open >= settings.maxConnections && surplus >= kSurplusConnections) {
        acceptPaused = true;
        return;
    }
    acceptor.async_accept(
        net::make_strand(context),
        net::bind_executor(acceptStrand, [this](error_code ec, tcp::socket socket) {
            if (stopping || ec == net::error::operation_aborted) return;
            if (ec) {
                retryTimer.expires_after(kAcceptRetry);
                retryTimer.async_wait(net::bind_executor(acceptStrand, [this](error_code waitError) {
                    if (!waitError) accept();
                }));
                return;
            }
            const bool beyondLimit = open >= settings.maxConnections;
            ++(beyondLimit ? surplus : open);
            std::make_shared<Session>(*this, std::move(socket), beyondLimit)->start();
            accept();
        }));
}

void detail::ServerCore::connectionClosed(bool wasSurplus) {
    // Accepting pauses only while both kinds are full: a close that leaves
    // its kind below its limit may have to start it again.
    const std::size_t before = wasSurplus ? surplus.fetch_sub(1) : open.fetch_sub(1);
    const std::size_t full = wasSurplus ? kSurplusConnections : settings.maxConnections;
    if (before >= full && !stopping) {
        net::post(acceptStrand, [this] {
            if (acceptPaused && (open < settings.maxConnections || surplus < kSurplusConnections)) {
                acceptPaused = false;
                accept();
            }
        });
    }
}

void detail::ServerCore::refuse(const std::string& senderIp, const ReadRefusal& refusal) {
    if (!refusals) return;
    try {
        refusals(Refusal{Clock::now(), senderIp, static_cast<unsigned>(refusal.status), refusal.reason, refusal.cause});
    } catch (...) {
        // As with the callback handler: the answer and the thread come first.
    }
}

namespace {

Session::Session(detail::ServerCore& core, tcp::socket&& socket, bool surplus)
    : core_(core), stream_(std::move(socket)), surplus_(surplus), watchdog_(stream_.get_executor()) {
    error_code ec;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    senderIp_ = ec ? std::string("?") : addressText(peer.address());
}

Session::~Session() { core_.connectionClosed(surplus_); }

void Session::start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
        self->waitAtMost(self->core_.settings.idleTimeout);
        self->watch();
        if (self->surplus_) {
            return self->refuse({http::status::service_unavailable,
                                 "over " + std::to_string(self->core_.settings.maxConnections) + " connections",
                                 RefusalCause::TooManyConnections});
        }
        self->readRequest();
    });
}

void Session::waitAtMost(std::chrono::steady_clock::duration limit) {
    deadline_ = std::chrono::steady_clock::now() + limit;
}

void Session::watch() {
    watchdog_.expires_at(std::min(deadline_, bodyDeadline()));
    // A weak reference: the watchdog alone does not keep a session alive.
    watchdog_.async_wait([weak = weak_from_this()](error_code ec) {
        const auto self = weak.lock();
        if (ec || !self) return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= self->deadline_) return self->closeNow();
        if (now >= self->bodyDeadline()) {
            // The pending read still uses the parser: its handler, called
            // with the read cancelled, answers 408.
            self->tooSlow_ = true;
            self->bodyTimed_ = false;
            error_code ignored;
            self->stream_.socket().cancel(ignored);
        }
        self->watch();
    });
}

std::chrono::steady_clock::time_point Session::bodyDeadline() const {
    if (!bodyTimed_) return std::chrono::steady_clock::time_point::max();
    const ServerSettings& settings = core_.settings;
    const std::chrono::milliseconds earned{bodyBytes_ * 1000 / std::max<std::uint32_t>(settings.minBodyRate, 1)};
    return bodyStart_ + std::max<std::chrono::milliseconds>(settings.bodyGrace, earned);
}

void Session::readRequest() {
    parser_.emplace();
    limitRequestParser(*parser_, core_.settings, &core_.budget);
    continueSent_ = false;
    headerChecked_ = false;
    bodyTimed_ = false;
    readSome();
}

void Session::readSome() {
    // Renewed before every read: the time-out is for silence, not for the
    // whole request, so a large body on a slow network still arrives.
    waitAtMost(core_.settings.idleTimeout);
    // A body that must wait for the network may have to be dropped before
    // the idle time is up: the watchdog wakes in time for that. (Most
    // bodies are read whole from what came with the header.)
    if (bodyTimed_ && buffer_.size() == 0 && bodyDeadline() < watchdog_.expiry()) watch();
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this()](error_code ec, std::size_t bytes) { self->onRead(ec, bytes); });
}

void Session::onRead(error_code ec, std::size_t bytes) {
    if (tooSlow_) {
        tooSlow_ = false;
        return refuse(tooSlowRefusal(core_.settings));
    }
    if (ec) return onReadError(ec);
    if (bodyTimed_) bodyBytes_ += bytes;
    if (parser_->is_header_done() && !headerChecked_ && !headerRead()) return;
    if (parser_->is_done()) return handleRequest();
    if (parser_->is_header_done() && !continueSent_ &&
        beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
        continueSent_ = true;
        waitAtMost(core_.settings.idleTimeout);
        net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                         [self = shared_from_this()](error_code writeError, std::size_t) {
                             if (writeError) return self->closeNow();
                             self->readSome();
                         });
        return;
    }
    readSome();
}

// The header is complete: refuses what cannot be read as sent, and starts
// the body's clock. False when the request was refused.
bool Session::headerRead() {
    headerChecked_ = true;
    if (std::optional<ReadRefusal> refusal = refusalForHeader(parser_->get())) {
        refuse(std::move(*refusal));
        return false;
    }
    bodyTimed_ = !parser_->is_done();
    bodyStart_ = std::chrono::steady_clock::now();
    bodyBytes_ = 0;
    return true;
}

void Session::onReadError(error_code ec) {
    std::optional<ReadRefusal> refusal = refusalForReadError(ec, core_.settings);
    if (!refusal) {
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return drainThenClose();
        return closeNow();
    }
    refuse(std::move(*refusal));
}

void Session::refuse(ReadRefusal refusal) {
    // The body is not wanted any more: its memory goes back at once.
    parser_.reset();
    bodyTimed_ = false;
    core_.refuse(senderIp_, refusal);
    reply(refusal.status, std::move(refusal.reason) + "\n", false, 11);
}

void Session::handleRequest() {
    bodyTimed_ = false;
    CallbackRequest& request = parser_->get();
    const bool keepAlive = request.keep_alive();
    const unsigned version = request.version();
    {
        Callback callback = callbackFrom(request, senderIp_, Clock::now());
        try {
            core_.handler(std::move(callback));
        } catch (...) {
            // A failing handler must not cost the sender its answer nor the
            // server a thread.
        }
    }
    // The body's share of the budget is given back once the handler is
    // done with it.
    parser_.reset();
    reply(http::status::ok, core_.settings.answer, keepAlive, version);
}

void Session::reply(http::status status, std::string body, bool keepAlive, unsigned version) {
    response_ = {};
    response_.result(status);
    response_.version(version == 10 ? 10 : 11);
    response_.set(http::field::content_type,
                  status == http::status::ok ? "application/json" : "text/plain; charset=utf-8");
    if (status == http::status::service_unavailable) response_.set(http::field::retry_after, "1");
    response_.body() = std::move(body);
    response_.keep_alive(keepAlive);
    response_.prepare_payload();
    waitAtMost(core_.settings.idleTimeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keepAlive](error_code ec, std::size_t) {
                          if (ec) return self->closeNow();
                          if (keepAlive) return self->readRequest();
                          self->drainThenClose();
                      });
}

void Session::drainThenClose() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    parser_.reset();
    bodyTimed_ = false;
    buffer_.clear();
    buffer_.shrink_to_fit();
    drainBuffer_ = std::make_unique<std::array<char, 16 * 1024>>();
    waitAtMost(kDrainTime);
    watch();  // the drain time may end before the idle time would have
    drainSome();
}

void Session::drainSome() {
    stream_.async_read_some(net::buffer(*drainBuffer_), [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec) return self->closeNow();
        self->drainSome();
    });
}

void Session::closeNow() {
    error_code ignored;
    stream_.socket().close(ignored);
    watchdog_.cancel();
}

}  // namespace

CallbackServer::CallbackServer(ServerSettings settings, CallbackHandler handler, RefusalHandler refusals)
    : core_(std::make_unique<detail::ServerCore>(std::move(settings), std::move(handler), std::move(refusals))) {}

CallbackServer::~CallbackServer() { stop(); }

StartOutcome CallbackServer::start() {
    detail::ServerCore& core = *core_;
    const ServerSettings& settings = core.settings;
    const std::string where = "port " + std::to_string(settings.port) + " on " + settings.bindAddress;
    auto failure = [](std::string text) { return StartOutcome{true, std::move(text)}; };

    error_code ec;
    const net::ip::address address = net::ip::make_address(settings.bindAddress, ec);
    if (ec) return failure("not an IP address: " + settings.bindAddress);
    const tcp::endpoint endpoint(address, settings.port);

    core.acceptor.open(endpoint.protocol(), ec);
    if (ec) return failure("cannot listen on " + where + ": " + ec.message());
#ifdef _WIN32
    core.acceptor.set_option(ExclusiveAddressUse(true), ec);
#else
    // Lets a restarted receiver take its port back while old connections
    // linger in TIME_WAIT; a port someone listens on stays refused.
    core.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    if (address.is_v6() && address.to_v6().is_unspecified()) {
        // "::" takes IPv4 callers as well, on every system.
        core.acceptor.set_option(net::ip::v6_only(false), ec);
    }
    core.acceptor.bind(endpoint, ec);
    if (ec == net::error::address_in_use || ec == net::error::access_denied) {
        error_code ignored;
        core.acceptor.close(ignored);
        return failure(ec == net::error::address_in_use ? where + " is already in use"
                                                        : "no permission to listen on " + where);
    }
    if (ec == boost::system::errc::address_not_available) {
        error_code ignored;
        core.acceptor.close(ignored);
        return failure(settings.bindAddress + " is not an address of this computer");
    }
    if (!ec) core.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        core.acceptor.close(ignored);
        return failure("cannot listen on " + where + ": " + ec.message());
    }

    port_ = core.acceptor.local_endpoint(ec).port();
    allowDescriptors(settings.maxConnections + kSurplusConnections + 64);
    returnLargeBodiesToTheSystem();
    net::post(core.acceptStrand, [&core] { core.accept(); });
    const std::size_t threadCount = settings.threads == 0 ? 1 : settings.threads;
    for (std::size_t i = 0; i < threadCount; ++i) {
        core.threads.emplace_back([&core] {
            // A handler that throws (out of memory, say) loses its own
            // connection, never the thread: run on.
            for (;;) {
                try {
                    core.context.run();
                    return;
                } catch (...) {
                }
            }
        });
    }
    return {};
}

void CallbackServer::stop() {
    if (!core_) return;
    core_->stopping = true;
    core_->context.stop();
    for (std::thread& thread : core_->threads) thread.join();
    // Destroying the context ends the sessions it still holds: every
    // connection closes now.
    core_.reset();
}

std::size_t CallbackServer::openConnections() const { return core_ ? core_->open.load() : 0; }

}  // namespace listener
