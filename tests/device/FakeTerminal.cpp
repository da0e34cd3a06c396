#include "FakeTerminal.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cctype>
#include <cstdlib>

namespace device::test {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// The value of Content-Length in a raw request header, or 0.
std::size_t contentLength(const std::string& header) {
    std::string lower;
    for (const char c : header) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

}  // namespace

FakeTerminal::FakeTerminal(Script script, const std::string& address)
    : script_(std::move(script)),
      acceptor_(context_, tcp::endpoint(net::ip::make_address(address), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
}

FakeTerminal::~FakeTerminal() {
    stopping_ = true;
    if (thread_.joinable()) {
        // Wake an accept that no client came for; a connection left in the
        // backlog after a real client is simply dropped with the listener.
        error_code ignored;
        net::io_context context;
        tcp::socket wake(context);
        wake.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
}

std::string FakeTerminal::receivedRequest() {
    if (thread_.joinable()) thread_.join();
    return request_;
}

void FakeTerminal::serve() {
    error_code ec;
    tcp::socket socket(context_);
    acceptor_.accept(socket, ec);
    if (ec || stopping_) return;
    contacted_ = true;

    // The whole request: header, then as many bytes as it announces.
    std::array<char, 4096> chunk;
    std::size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos) {
        const std::size_t n = socket.read_some(net::buffer(chunk), ec);
        if (ec) return;
        request_.append(chunk.data(), n);
        headerEnd = request_.find("\r\n\r\n");
    }
    const std::size_t total = headerEnd + 4 + contentLength(request_.substr(0, headerEnd + 2));
    while (request_.size() < total) {
        const std::size_t n = socket.read_some(net::buffer(chunk), ec);
        if (ec) return;
        request_.append(chunk.data(), n);
    }

    for (const Step& step : script_) {
        switch (step.kind) {
        case Step::Kind::Send:
            net::write(socket, net::buffer(step.bytes), ec);
            if (ec) return;
            break;
        case Step::Kind::Pause:
            std::this_thread::sleep_for(step.pause);
            break;
        case Step::Kind::AwaitClientClose:
            while (!ec) socket.read_some(net::buffer(chunk), ec);
            return;
        case Step::Kind::Reset:
            socket.set_option(net::socket_base::linger(true, 0), ec);
            socket.close(ec);
            return;
        }
    }
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
}

std::uint16_t unusedLoopbackPort() {
    net::io_context context;
    tcp::acceptor probe(context, tcp::endpoint(net::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

}  // namespace device::test
