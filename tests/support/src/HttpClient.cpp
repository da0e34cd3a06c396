#include "testsupport/HttpClient.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <array>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

HttpClient::HttpClient(std::uint16_t port, const std::string& localAddress, const std::string& serverAddress)
    : stream_(context_) {
    tcp::socket& socket = stream_.socket();
    const tcp::endpoint server(net::ip::make_address(serverAddress), port);
    socket.open(server.protocol());
    socket.bind(tcp::endpoint(net::ip::make_address(localAddress), 0));
    socket.connect(server);
}

std::unique_ptr<HttpClient> HttpClient::connectWithin(std::chrono::milliseconds limit, std::uint16_t port,
                                                      const std::string& localAddress,
                                                      const std::string& serverAddress) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            return std::make_unique<HttpClient>(port, localAddress, serverAddress);
        } catch (const boost::system::system_error&) {
            if (std::chrono::steady_clock::now() >= deadline) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

bool HttpClient::runFor(std::chrono::milliseconds timeout) {
    context_.restart();
    context_.run_for(timeout);
    if (context_.stopped()) return true;
    stream_.cancel();
    context_.restart();
    context_.run();
    return false;
}

bool HttpClient::send(std::string_view bytes) {
    error_code result;
    net::async_write(stream_, net::buffer(bytes.data(), bytes.size()),
                     [&](error_code ec, std::size_t) { result = ec; });
    return runFor(std::chrono::seconds(10)) && !result;
}

std::optional<Response> HttpClient::readResponse(std::chrono::milliseconds timeout) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(1024 * 1024);
    error_code result;
    http::async_read(stream_, buffer_, parser, [&](error_code ec, std::size_t) { result = ec; });
    if (!runFor(timeout) || result) return std::nullopt;
    return parser.release();
}

bool HttpClient::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 4096> scratch;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        error_code result;
        stream_.async_read_some(net::buffer(scratch), [&](error_code ec, std::size_t) { result = ec; });
        if (!runFor(left)) return false;
        if (result) return true;
    }
}

std::string HttpClient::request(std::string_view method, std::string_view target, std::string_view body,
                                std::string_view extraHeaders) {
    std::string text(method);
    text += ' ';
    text += target;
    text += " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: ";
    text += std::to_string(body.size());
    text += "\r\n";
    text += extraHeaders;
    text += "\r\n";
    text += body;
    return text;
}

}  // namespace testsupport
