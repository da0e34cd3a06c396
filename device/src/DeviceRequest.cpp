// One request to the terminal's configuration interface on Boost.Asio and
// Boost.Beast. Beast's time-outs only apply to asynchronous operations, so
// every call runs its operations one by one on an io_context of its own and
// waits for each; nothing survives the call.

#include "device/DeviceRequest.h"

#include "SocketErrorText.h"
#include "text/Utf8.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace device {

RequestSettings RequestSettings::forMethod(Method method) {
    RequestSettings settings;
    settings.readTimeout = std::chrono::milliseconds(method == Method::Post ? 30000 : 3000);
    return settings;
}

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr std::string_view kConnectionFailed = "连接失败,请确认设备是否在同一网络内";

// Terminals answer with a few hundred bytes of JSON; the limit only keeps a
// broken peer from filling the memory. (An explicit limit is needed anyway:
// Beast 1.74 rejects every Content-Length answer when the limit is none.)
constexpr std::uint64_t kBodyLimit = 64 * 1024 * 1024;
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kLongLineShown = 200;

RequestOutcome connectionFailure(std::string_view errorText,
                                 FailureKind kind = FailureKind::Other) {
    RequestOutcome outcome;
    outcome.failed = true;
    outcome.failureKind = kind;
    outcome.failureMessage = std::string(errorText) + "\n" + std::string(kConnectionFailed);
    return outcome;
}

RequestOutcome protocolFailure(Method method, std::string_view statusLine) {
    RequestOutcome outcome;
    outcome.failed = true;
    outcome.failureKind = FailureKind::Other;
    outcome.failureMessage = (method == Method::Post ? "该设备版本接口未实现\n" : "接口未实现\n") +
                             text::decodeUtf8Lossy(statusLine);
    return outcome;
}

// The host as it is looked up, and as it appears in the URL and Host header.
struct DeviceHost {
    std::string lookupName;
    std::string urlHost;
};

bool isIpv6Literal(const std::string& text) {
    // Windows' address parser also takes "[addr]" and "[addr]:port" for an
    // IPv6 address; here only the bare form counts, on every system.
    const std::string_view address = std::string_view(text).substr(0, text.find('%'));
    if (address.empty() || address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
        return false;
    error_code ec;
    net::ip::make_address_v6(text, ec);
    return !ec;
}

// The IP field must name a host and nothing else: a port, a path, a query, a
// fragment or user information in it would send the request somewhere other
// than where the operator believes it goes.
std::optional<DeviceHost> parseDeviceHost(const std::string& deviceIp) {
    if (isIpv6Literal(deviceIp)) return DeviceHost{deviceIp, "[" + deviceIp + "]"};
    if (deviceIp.size() > 2 && deviceIp.front() == '[' && deviceIp.back() == ']') {
        std::string inner = deviceIp.substr(1, deviceIp.size() - 2);
        if (isIpv6Literal(inner)) return DeviceHost{std::move(inner), deviceIp};
    }
    static constexpr std::string_view kDelimiters = ":/?#@[]\\";
    for (const char ch : deviceIp) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || kDelimiters.find(ch) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return DeviceHost{deviceIp, deviceIp};
}

std::string buildRequest(Method method, const std::string& target, const std::string& host,
                         std::uint16_t port, const std::string& body) {
    std::string request;
    if (method == Method::Post) {
        request += "POST " + target + " HTTP/1.0\r\n";
        request += "Content-Type: application/x-www-form-urlencoded\r\n";
    } else {
        request += "PUT " + target + " HTTP/1.1\r\n";
        request += "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";
    }
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Host: " + host + ":" + std::to_string(port) + "\r\n";
    if (method == Method::Put) {
        request += "Accept: */*\r\n";
        request += "Accept-Encoding: gzip, deflate, br\r\n";
    }
    request += "\r\n";
    request += body;
    return request;
}

// The status code of a status line "HTTP/x.y ddd[ reason]", or nothing when
// the line is no status line. Looser than Beast's parser, which also wants a
// blank and a reason behind the code; embedded servers often leave them out.
std::optional<unsigned> parseStatusLine(std::string_view line) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() < 12 || line.substr(0, 5) != "HTTP/") return std::nullopt;
    if (!isDigit(line[5]) || line[6] != '.' || !isDigit(line[7]) || line[8] != ' ') {
        return std::nullopt;
    }
    if (!isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11])) return std::nullopt;
    if (line.size() > 12 && line[12] != ' ') return std::nullopt;
    return static_cast<unsigned>((line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0'));
}

// A start line Beast accepts for the status code already checked; the raw
// line is kept separately for the operator's message.
std::string canonicalStatusLine(std::string_view rawLine, unsigned status) {
    const std::string_view version = rawLine.substr(0, 8) == "HTTP/1.0" ? "HTTP/1.0" : "HTTP/1.1";
    return std::string(version) + " " + std::to_string(status) + " -\r\n";
}

// Runs one asynchronous operation to its end on the call's own io_context.
template <class Start>
error_code runOne(net::io_context& context, Start&& start) {
    error_code result;
    std::forward<Start>(start)(result);
    context.restart();
    context.run();
    return result;
}

// The reading of one answer, from whatever supplies its bytes.
class AnswerReader {
public:
    AnswerReader(Method method, const ReadMore& readMore) : method_(method), readMore_(readMore) {}

    RequestOutcome read() {
        for (;;) {
            // The status line as received: the operator sees it exactly
            // so, and it is checked before Beast ever parses it.
            std::size_t lineEnd;
            while ((lineEnd = pending_.find('\n')) == std::string::npos) {
                // No status line is that long; show its start, not all of it.
                if (pending_.size() > kHeaderLimit) {
                    return protocolFailure(method_, pending_.substr(0, kLongLineShown));
                }
                const error_code ec = readMore();
                if (ec == net::error::eof) return connectionFailure("Connection Closed Gracefully.");
                if (ec) return readFailure(ec);
            }
            std::string statusLine = pending_.substr(0, lineEnd);
            if (!statusLine.empty() && statusLine.back() == '\r') statusLine.pop_back();
            const std::optional<unsigned> status = parseStatusLine(statusLine);
            if (!status) return protocolFailure(method_, statusLine);
            pending_.replace(0, lineEnd + 1, canonicalStatusLine(statusLine, *status));

            // A 1xx answer is a message of its own to Beast: each message
            // gets a fresh parser over the bytes still pending.
            Parser parser;
            parser.header_limit(kHeaderLimit);
            parser.body_limit(kBodyLimit);
            parser.eager(false);

            for (;;) {
                const error_code ec = feed(parser, false);
                if (!ec) break;
                if (ec == http::error::body_limit || ec == http::error::header_limit) {
                    return connectionFailure("Response too large.");
                }
                if (ec != http::error::need_more) return connectionFailure("Malformed response header.");
                const error_code readError = readMore();
                if (readError == net::error::eof) {
                    return connectionFailure("Connection Closed Gracefully.");
                }
                if (readError) return readFailure(readError);
            }

            if (*status == 100) continue;
            const bool located = parser.get().find(http::field::location) != parser.get().end();
            // The body of a failed answer is of no use to anyone; it is left
            // unread and the connection closed.
            if (*status < 200 || *status > 299 || (located && *status != 201)) {
                return protocolFailure(method_, statusLine);
            }
            return readBody(parser);
        }
    }

private:
    using Parser = http::response_parser<http::string_body>;

    error_code readMore() { return readMore_(pending_); }

    static RequestOutcome readFailure(const error_code& ec) {
        if (ec == beast::error::timeout) {
            return connectionFailure("Read timed out.", FailureKind::ReadTimeout);
        }
        return connectionFailure(socketErrorText(ec));
    }

    // Hands the pending bytes to the parser until it needs more, fails, or
    // reaches the end of the header (or of the message, with `toEnd`).
    error_code feed(Parser& parser, bool toEnd) {
        error_code ec;
        while (!(toEnd ? parser.is_done() : parser.is_header_done())) {
            if (pending_.empty()) return http::error::need_more;
            const std::size_t used = parser.put(net::buffer(pending_), ec);
            pending_.erase(0, used);
            if (ec) return ec;
        }
        return ec;
    }

    RequestOutcome readBody(Parser& parser) {
        parser.eager(true);
        for (;;) {
            const error_code ec = feed(parser, true);
            if (!ec) break;
            if (ec == http::error::body_limit) return connectionFailure("Response too large.");
            if (ec != http::error::need_more) return connectionFailure("Malformed response body.");

            const error_code readError = readMore();
            if (readError == net::error::eof) {
                // A close before the announced length (or the last chunk)
                // ends the body with what has arrived.
                error_code eofError;
                parser.put_eof(eofError);
                if (eofError && eofError != http::error::partial_message) {
                    return connectionFailure("Malformed response body.");
                }
                break;
            }
            if (readError) return readFailure(readError);
        }
        RequestOutcome outcome;
        outcome.responseText = text::decodeUtf8Lossy(parser.get().body());
        return outcome;
    }

    Method method_;
    const ReadMore& readMore_;
    std::string pending_;
};

class Exchange {
public:
    Exchange(Method method, const RequestSettings& settings) : method_(method), settings_(settings) {}

    RequestOutcome run(const DeviceHost& host, const std::string& request) {
        // Resolve first: the connect time-out must not cover the lookup. An
        // IP literal needs no lookup (and no resolver thread).
        error_code ec;
        std::vector<tcp::endpoint> endpoints;
        const net::ip::address literal = net::ip::make_address(host.lookupName, ec);
        if (!ec) {
            endpoints.emplace_back(literal, settings_.port);
        } else {
            tcp::resolver resolver(context_);
            ec = runOne(context_, [&](error_code& result) {
                resolver.async_resolve(host.lookupName, std::to_string(settings_.port),
                                       tcp::resolver::numeric_service,
                                       [&](error_code e, const tcp::resolver::results_type& found) {
                                           result = e;
                                           for (const auto& entry : found) endpoints.push_back(entry.endpoint());
                                       });
            });
            if (ec || endpoints.empty()) {
                return connectionFailure(hostNotFoundText(), FailureKind::Connection);
            }
        }

        stream_.expires_after(settings_.connectTimeout);
        ec = runOne(context_, [&](error_code& result) {
            stream_.async_connect(endpoints, [&](error_code e, const tcp::endpoint&) { result = e; });
        });
        if (ec == beast::error::timeout) {
            return connectionFailure("Connect timed out.", FailureKind::Connection);
        }
        if (ec) return connectionFailure(socketErrorText(ec), FailureKind::Connection);

        // A terminal that takes nothing for that long is as good as silent.
        stream_.expires_after(settings_.readTimeout);
        ec = runOne(context_, [&](error_code& result) {
            net::async_write(stream_, net::buffer(request),
                             [&](error_code e, std::size_t) { result = e; });
        });
        if (ec == beast::error::timeout) {
            return connectionFailure("Write timed out.", FailureKind::ReadTimeout);
        }
        if (ec) return connectionFailure(socketErrorText(ec));

        return readDeviceAnswer(method_, [this](std::string& pending) { return readMore(pending); });
    }

private:
    // Waits for more bytes; each wait gets the full read time-out, so the
    // time-out bounds a silence of the terminal, not the whole answer.
    error_code readMore(std::string& pending) {
        std::array<char, 16 * 1024> chunk;
        std::size_t received = 0;
        stream_.expires_after(settings_.readTimeout);
        const error_code ec = runOne(context_, [&](error_code& result) {
            stream_.async_read_some(net::buffer(chunk), [&](error_code e, std::size_t n) {
                result = e;
                received = n;
            });
        });
        pending.append(chunk.data(), received);
        return ec;
    }

    Method method_;
    RequestSettings settings_;
    net::io_context context_;
    beast::tcp_stream stream_{context_};
};

}  // namespace

RequestOutcome readDeviceAnswer(Method method, const ReadMore& readMore) {
    return AnswerReader(method, readMore).read();
}

RequestOutcome sendDeviceRequest(Method method, const ParamList& paramList, const std::string& path,
                                 const std::string& deviceIp, const RequestSettings& settings) {
    try {
        // An empty field has nothing to connect to; the message then starts
        // with its line break.
        if (deviceIp.empty()) return connectionFailure("", FailureKind::Connection);
        const std::optional<DeviceHost> host = parseDeviceHost(deviceIp);
        if (!host) return connectionFailure("Invalid device address.", FailureKind::Connection);

        const std::string body =
            method == Method::Post ? encodeFormBody(paramList) : joinParamLines(&paramList);
        const std::string request = buildRequest(method, "/" + path, host->urlHost, settings.port, body);

        Exchange exchange(method, settings);
        return exchange.run(*host, request);
    } catch (const std::exception& e) {
        return connectionFailure(e.what());
    } catch (...) {
        return connectionFailure("Unknown error.");
    }
}

std::optional<std::string> deviceRequestText(Method method, const ParamList& paramList, const std::string& path,
                                             const std::string& deviceIp, std::uint16_t port) {
    const std::optional<DeviceHost> host = deviceIp.empty() ? std::nullopt : parseDeviceHost(deviceIp);
    if (!host) return std::nullopt;
    const std::string body = method == Method::Post ? encodeFormBody(paramList) : joinParamLines(&paramList);
    return buildRequest(method, "/" + path, host->urlHost, port, body);
}

}  // namespace device
