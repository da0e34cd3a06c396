#include "testsupport/HeartbeatTerminal.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace testsupport {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

const std::string kSuccess =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 27\r\nConnection: close\r\n\r\n"
    "{\"result\":1,\"success\":true}";

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The value of one field of a form body, decoded.
std::string formField(const std::string& body, const std::string& name) {
    std::size_t at = 0;
    while (at <= body.size()) {
        const std::size_t end = std::min(body.find('&', at), body.size());
        const std::string pair = body.substr(at, end - at);
        if (pair.rfind(name + "=", 0) == 0) return percentDecoded(pair.substr(name.size() + 1));
        at = end + 1;
    }
    return {};
}

struct Url {
    std::string host;
    std::uint16_t port = 80;
    std::string target = "/";
};

// "http://host[:port][/target]" with an IP literal host, or nothing.
std::optional<Url> parseUrl(const std::string& text) {
    if (text.rfind("http://", 0) != 0) return std::nullopt;
    std::string rest = text.substr(7);
    Url url;
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        url.target = rest.substr(slash);
        rest.resize(slash);
    }
    std::size_t colon = rest.rfind(':');
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        url.host = rest.substr(1, close - 1);
        colon = rest.size() > close + 1 && rest[close + 1] == ':' ? close + 1 : std::string::npos;
    } else {
        url.host = rest.substr(0, colon);
    }
    if (colon != std::string::npos) url.port = static_cast<std::uint16_t>(std::atoi(rest.c_str() + colon + 1));
    return url;
}

}  // namespace

HeartbeatTerminal::HeartbeatTerminal(const std::string& address, std::uint16_t port, std::string answer)
    : address_(address) {
    FakeTerminal::Options options;
    options.address = address;
    options.port = port;
    options.everyConnection = true;
    options.served = [this](const std::string& request) { accepted(request); };
    fake_ = std::make_unique<FakeTerminal>(FakeTerminal::Script{FakeTerminal::send(answer.empty() ? kSuccess : std::move(answer))}, options);
}

HeartbeatTerminal::~HeartbeatTerminal() {
    fake_.reset();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (poster_.joinable()) poster_.join();
}

void HeartbeatTerminal::accepted(const std::string& request) {
    if (request.rfind("POST /setDeviceHeartBeat ", 0) != 0) return;
    const std::size_t bodyAt = request.find("\r\n\r\n");
    const std::string body = bodyAt == std::string::npos ? std::string() : request.substr(bodyAt + 4);
    const std::optional<Url> url = parseUrl(formField(body, "url"));
    const int interval = std::atoi(formField(body, "interval").c_str());
    error_code ec;
    const net::ip::address host = url ? net::ip::make_address(url->host, ec) : net::ip::address();
    if (!url || ec || !host.is_loopback() || interval < 1) {
        ADD_FAILURE() << "the heartbeat terminal at " << address_ << " calls loopback http URLs only, not \""
                      << formField(body, "url") << "\" every " << formField(body, "interval") << " s";
        return;
    }
    if (poster_.joinable()) return;  // already calling
    poster_ = std::thread([this, url = *url, interval] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(interval), [&] { return stopping_; })) {
            lock.unlock();
            post(url.host, url.port, url.target);
            lock.lock();
        }
    });
}

void HeartbeatTerminal::post(const std::string& host, std::uint16_t port, const std::string& target) {
    const std::string body = "{\"deviceKey\":\"FAKE-" + address_ + "\",\"ip\":\"" + address_ +
                             "\",\"time\":\"" + std::to_string(std::time(nullptr)) + "\"}";
    const std::string request = "POST " + target + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    net::io_context context;
    tcp::socket socket(context);
    const tcp::endpoint server(net::ip::make_address(host), port);
    error_code ec;
    socket.open(server.protocol(), ec);
    // From the terminal's own address, so the receiver sees who called.
    if (!ec) socket.bind(tcp::endpoint(net::ip::make_address(address_), 0), ec);
    if (!ec) socket.connect(server, ec);
    if (!ec) net::write(socket, net::buffer(request), ec);
    if (ec) return;  // nobody listening: a real terminal tries again next time
    std::string answer;
    // The receiver answers at once; a bounded wait keeps a broken one from
    // holding the terminal.
    context.restart();
    net::async_read(socket, net::dynamic_buffer(answer), [](error_code, std::size_t) {});
    context.run_for(std::chrono::seconds(2));
    if (answer.rfind("HTTP/1.1 200", 0) == 0) ++answered_;
}

}  // namespace testsupport
