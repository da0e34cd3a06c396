#pragma once
// A test's HTTP client on loopback: raw bytes out, parsed answers in, every
// wait bounded. The local address can be chosen, so one test can speak as
// several terminals (127.0.0.2, 127.0.0.3, ...).

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

class HttpClient {
public:
    // Connects to `serverAddress`:`port` from `localAddress`; throws when it cannot.
    explicit HttpClient(std::uint16_t port, const std::string& localAddress = "127.0.0.1",
                        const std::string& serverAddress = "127.0.0.1");

    // Tries to connect until a server listens, for at most `limit`; null
    // when none did.
    static std::unique_ptr<HttpClient> connectWithin(std::chrono::milliseconds limit, std::uint16_t port,
                                                     const std::string& localAddress = "127.0.0.1",
                                                     const std::string& serverAddress = "127.0.0.1");

    // False when the connection was gone.
    bool send(std::string_view bytes);
    // The next answer, or nothing after `timeout` or when the server closed.
    std::optional<Response> readResponse(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether the server closes the connection within `timeout` (anything
    // it sends before is dropped).
    bool closedWithin(std::chrono::milliseconds timeout);
    // A request with a Content-Length body and the headers each caller needs.
    static std::string request(std::string_view method, std::string_view target, std::string_view body,
                               std::string_view extraHeaders = {});

private:
    boost::asio::io_context context_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;

    // Runs the context until the started operation ends or `timeout`;
    // false (and the operation cancelled) on the time-out.
    bool runFor(std::chrono::milliseconds timeout);
};

}  // namespace testsupport
