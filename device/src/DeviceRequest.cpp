// One request to the terminal's configuration interface on Boost.Asio and
// Boost.Beast. Beast's time-outs only apply to asynchronous operations, so
// every call runs its operations one by one on its thread's io_context
// (ThreadContext.h) and waits for each; nothing of the call survives it.

#include "device/DeviceRequest.h"

#include "AnswerBody.h"
#include "SocketErrorText.h"
#include "ThreadContext.h"
#include "device/DeviceAddress.h"
#include "device/LocalShortage.h"
#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace device {

RequestSettings RequestSettings::forMethod(Method method) {
    RequestSettings settings;
    settings.readTimeout = std::chrono::milliseconds(method == Method::Post ? 30000 : 3000);
    return settings;
}

RequestSettings RequestSettings::withOverallDeadline(Method method, std::chrono::seconds overall) {
    RequestSettings settings = forMethod(method);
    settings.deadline = std::chrono::steady_clock::now() + overall;
    settings.deadlineLength = overall;
    settings.lookupTimeout = kLookupTimeout;
    return settings;
}

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr std::string_view kConnectionFailed = "连接失败,请确认设备是否在同一网络内";

// The reader keeps to kAnswerLimit itself, so that it can keep the start of a
// longer answer; Beast's own limit only has to let every announced length
// pass (Beast 1.74 rejects every Content-Length answer when the limit is none).
constexpr std::uint64_t kParserBodyLimit = std::uint64_t{1} << 62;
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kLongLineShown = 200;

RequestOutcome connectionFailure(std::string_view errorText,
                                 FailureKind kind = FailureKind::Other,
                                 ConnectProblem problem = ConnectProblem::None) {
    RequestOutcome outcome;
    outcome.failed = true;
    outcome.failureKind = kind;
    outcome.connectProblem = problem;
    outcome.failureMessage = std::string(errorText) + "\n" + std::string(kConnectionFailed);
    return outcome;
}

// A socket error: the window's text with its number, and the system's own words.
RequestOutcome socketFailure(const error_code& error, FailureKind kind = FailureKind::Other,
                             ConnectProblem problem = ConnectProblem::None) {
    RequestOutcome outcome = connectionFailure(socketErrorText(error), kind, problem);
    outcome.detail = systemErrorText(error);
    return outcome;
}

RequestOutcome deadlineFailure(const std::optional<std::chrono::seconds>& length) {
    RequestOutcome outcome;
    outcome.failed = true;
    outcome.failureKind = FailureKind::Deadline;
    outcome.failureMessage = "no complete answer within " +
                             (length ? std::to_string(length->count()) + " s" : std::string("the deadline"));
    return outcome;
}

// An answer that came but cannot be read says nothing about the network.
RequestOutcome unreadableAnswer(std::string_view why) {
    RequestOutcome outcome;
    outcome.failed = true;
    outcome.failureKind = FailureKind::UnreadableAnswer;
    outcome.failureMessage = "The terminal's answer could not be read: " + std::string(why) + ".";
    return outcome;
}

RequestOutcome protocolFailure(Method method, std::string_view statusLine) {
    RequestOutcome outcome;
    outcome.failed = true;
    outcome.failureKind = FailureKind::Other;
    outcome.failureMessage = (method == Method::Post ? "该设备版本接口未实现\n" : "接口未实现\n") +
                             text::decodeUtf8Lossy(statusLine);
    outcome.detail = text::decodeUtf8Lossy(statusLine);
    return outcome;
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
    if (method == Method::Put) request += "Accept: */*\r\n";
    // Only a plain answer can be read; a request without this header would
    // let the terminal choose any content coding.
    request += "Accept-Encoding: identity\r\n";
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
            parser.body_limit(kParserBodyLimit);
            parser.eager(false);

            for (;;) {
                const error_code ec = feed(parser, false);
                if (!ec) break;
                if (ec == http::error::header_limit) return unreadableAnswer("its header is longer than 64 KiB");
                if (ec != http::error::need_more) return unreadableAnswer("malformed response header");
                const error_code readError = readMore();
                if (readError == net::error::eof) {
                    return connectionFailure("Connection Closed Gracefully.");
                }
                if (readError) return readFailure(readError);
            }

            // Interim answers (100 Continue, 102 Processing, 103 Early
            // Hints) come before the final one; 101 would switch protocols
            // and is a failure like any other status below 200.
            if (*status >= 100 && *status <= 199 && *status != 101) continue;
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
    using Parser = http::response_parser<AnswerBody>;

    error_code readMore() { return readMore_(pending_); }

    static RequestOutcome readFailure(const error_code& ec) {
        if (ec == beast::error::timeout) {
            return connectionFailure("Read timed out.", FailureKind::ReadTimeout);
        }
        return socketFailure(ec);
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
            if (parser.get().body().size() > kAnswerLimit) return tooLong(parser.get().body());
            if (!ec) break;
            if (ec != http::error::need_more) return unreadableAnswer("malformed response body");

            const error_code readError = readMore();
            if (readError == net::error::eof) {
                // A close before the announced length (or the last chunk)
                // ends the body with what has arrived, which then cannot
                // confirm anything.
                error_code eofError;
                parser.put_eof(eofError);
                if (eofError == http::error::partial_message) {
                    return doubted(parser.get().body(), AnswerDoubt::CutShort);
                }
                if (eofError) return unreadableAnswer("malformed response body");
                break;
            }
            if (readError) return readFailure(readError);
        }
        const beast::string_view coding = parser.get()[http::field::content_encoding];
        if (!coding.empty() && !beast::iequals(coding, "identity")) {
            return doubted(parser.get().body(), AnswerDoubt::Compressed);
        }
        RequestOutcome outcome;
        outcome.responseText = decodeAnswerText(parser.get().body());
        return outcome;
    }

    static RequestOutcome doubted(std::string_view body, AnswerDoubt doubt) {
        RequestOutcome outcome;
        outcome.responseText = decodeAnswerText(body);
        outcome.answerDoubt = doubt;
        return outcome;
    }

    // The first kAnswerLimit bytes, less a character the limit cuts in two.
    static RequestOutcome tooLong(std::string_view body) {
        std::size_t end = kAnswerLimit;
        for (std::size_t back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80;
             ++back) {
            --end;
        }
        return doubted(body.substr(0, end), AnswerDoubt::TooLong);
    }

    Method method_;
    const ReadMore& readMore_;
    std::string pending_;
};

// A name lookup that may be left behind. getaddrinfo cannot be cancelled, so
// the lookup runs on a thread of its own that shares only this state with the
// caller; whichever of the two finishes last frees it.
struct LookupState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<tcp::endpoint> endpoints;
};

// The addresses of `name`, or nothing when the lookup has not ended by `until`.
std::optional<std::vector<tcp::endpoint>> lookUpUntil(const std::string& name, std::uint16_t port,
                                                      std::chrono::steady_clock::time_point until) {
    auto state = std::make_shared<LookupState>();
    std::thread([state, name, port] {
        std::vector<tcp::endpoint> endpoints;
        net::io_context context;
        tcp::resolver resolver(context);
        error_code ec;
        const auto found = resolver.resolve(name, std::to_string(port), tcp::resolver::numeric_service, ec);
        if (!ec) {
            for (const auto& entry : found) endpoints.push_back(entry.endpoint());
        }
        const std::lock_guard lock(state->mutex);
        state->endpoints = std::move(endpoints);
        state->done = true;
        state->finished.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    if (!state->finished.wait_until(lock, until, [&] { return state->done; })) return std::nullopt;
    return std::move(state->endpoints);
}

class Exchange {
public:
    Exchange(Method method, const RequestSettings& settings) : method_(method), settings_(settings) {}

    RequestOutcome run(const DeviceAddress& host, const std::string& request) {
        if (deadlinePassed()) return deadlineFailure(settings_.deadlineLength);

        // Resolve first: the connect time-out must not cover the lookup. An
        // IP literal needs no lookup (and no resolver thread).
        error_code ec;
        std::vector<tcp::endpoint> endpoints;
        const net::ip::address literal = net::ip::make_address(host.canonical, ec);
        if (!ec) {
            endpoints.emplace_back(literal, settings_.port);
        } else if (settings_.lookupTimeout || settings_.deadline) {
            if (RequestOutcome failure; !lookUpLimited(host.canonical, endpoints, failure)) return failure;
        } else {
            tcp::resolver resolver(context_);
            ec = runOne(context_, [&](error_code& result) {
                resolver.async_resolve(host.canonical, std::to_string(settings_.port),
                                       tcp::resolver::numeric_service,
                                       [&](error_code e, const tcp::resolver::results_type& found) {
                                           result = e;
                                           for (const auto& entry : found) endpoints.push_back(entry.endpoint());
                                       });
            });
            if (ec || endpoints.empty()) {
                return connectionFailure(hostNotFoundText(), FailureKind::Connection, ConnectProblem::NameNotFound);
            }
        }

        if (deadlinePassed()) return deadlineFailure(settings_.deadlineLength);
        expireAfter(settings_.connectTimeout);
        ec = runOne(context_, [&](error_code& result) {
            stream_.async_connect(endpoints, [&](error_code e, const tcp::endpoint&) { result = e; });
        });
        if (ec == beast::error::timeout && deadlineBinds_) return deadlineFailure(settings_.deadlineLength);
        if (ec == net::error::operation_aborted) ec = whySocketFailed(endpoints.front(), ec);
        if (ec) return connectFailure(ec, ec == beast::error::timeout);

        // A terminal that takes nothing for that long is as good as silent.
        if (deadlinePassed()) return deadlineFailure(settings_.deadlineLength);
        expireAfter(settings_.readTimeout);
        ec = runOne(context_, [&](error_code& result) {
            net::async_write(stream_, net::buffer(request),
                             [&](error_code e, std::size_t) { result = e; });
        });
        if (ec == beast::error::timeout && deadlineBinds_) return deadlineFailure(settings_.deadlineLength);
        if (ec == beast::error::timeout) {
            return connectionFailure("Write timed out.", FailureKind::ReadTimeout);
        }
        if (ec) return socketFailure(ec);

        RequestOutcome outcome =
            readDeviceAnswer(method_, [this](std::string& pending) { return readMore(pending); });
        return deadlineHit_ ? deadlineFailure(settings_.deadlineLength) : outcome;
    }

private:
    // The connect makes its socket as it starts; when that fails, Asio's
    // range connect only says the socket is closed (operation_aborted), as
    // if the connect had been cancelled, which nothing here does. Making a
    // socket again tells why (no descriptor left, say); `otherwise` when it opens.
    error_code whySocketFailed(const tcp::endpoint& endpoint, const error_code& otherwise) {
        tcp::socket probe(context_);
        error_code ec;
        probe.open(endpoint.protocol(), ec);
        return ec ? ec : otherwise;
    }

    bool deadlinePassed() const {
        return settings_.deadline && std::chrono::steady_clock::now() >= *settings_.deadline;
    }

    // Arms the stream's timer for a step: its own time-out, or what is left
    // before the deadline when that is shorter.
    void expireAfter(std::chrono::milliseconds stepTimeout) {
        std::chrono::steady_clock::duration wait = stepTimeout;
        deadlineBinds_ = false;
        if (settings_.deadline) {
            const auto left = *settings_.deadline - std::chrono::steady_clock::now();
            if (left <= wait) {
                wait = std::max(left, std::chrono::steady_clock::duration::zero());
                deadlineBinds_ = true;
            }
        }
        stream_.expires_after(wait);
    }

    // The lookup of a batch run: bounded by the lookup limit and the
    // deadline, whichever comes first. False with `failure` set when it fails.
    bool lookUpLimited(const std::string& name, std::vector<tcp::endpoint>& endpoints, RequestOutcome& failure) {
        const auto now = std::chrono::steady_clock::now();
        auto until = std::chrono::steady_clock::time_point::max();
        if (settings_.lookupTimeout) until = now + *settings_.lookupTimeout;
        const bool deadlineFirst = settings_.deadline && *settings_.deadline <= until;
        if (deadlineFirst) until = *settings_.deadline;
        std::optional<std::vector<tcp::endpoint>> found = lookUpUntil(name, settings_.port, until);
        if (!found && deadlineFirst) {
            failure = deadlineFailure(settings_.deadlineLength);
            return false;
        }
        if (!found || found->empty()) {
            failure = connectionFailure(hostNotFoundText(), FailureKind::Connection, ConnectProblem::NameNotFound);
            return false;
        }
        endpoints = std::move(*found);
        return true;
    }

    // Waits for more bytes; each wait gets the full read time-out, so the
    // time-out bounds a silence of the terminal, not the whole answer. The
    // deadline bounds the whole answer.
    error_code readMore(std::string& pending) {
        if (deadlinePassed()) {
            deadlineHit_ = true;
            return beast::error::timeout;
        }
        std::array<char, 16 * 1024> chunk;
        std::size_t received = 0;
        expireAfter(settings_.readTimeout);
        const error_code ec = runOne(context_, [&](error_code& result) {
            stream_.async_read_some(net::buffer(chunk), [&](error_code e, std::size_t n) {
                result = e;
                received = n;
            });
        });
        if (ec == beast::error::timeout && deadlineBinds_) deadlineHit_ = true;
        pending.append(chunk.data(), received);
        return ec;
    }

    Method method_;
    RequestSettings settings_;
#ifdef _WIN32
    // mingw-w64 runs a thread_local object's destructor badly at thread exit:
    // there each request keeps an event loop of its own.
    net::io_context ownContext_;
    net::io_context& context_ = ownContext_;
#else
    net::io_context& context_ = threadContext();
#endif
    beast::tcp_stream stream_{context_};
    // Whether the running step's wait ends at the deadline, and whether a
    // read ended there.
    bool deadlineBinds_ = false;
    bool deadlineHit_ = false;
};

// The failure of a request that ended in an exception.
RequestOutcome failureOf(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const boost::system::system_error& e) {
        // The event loop's own descriptors are made with it.
        if (const std::optional<Shortage> shortage = localShortage(e.code())) return localShortageFailure(*shortage);
        RequestOutcome outcome = connectionFailure(e.what());
        outcome.detail = systemErrorText(e.code());
        return outcome;
    } catch (const std::system_error& e) {
        // A name lookup's thread that could not be started.
        if (const std::optional<Shortage> shortage = localShortage(e.code())) return localShortageFailure(*shortage);
        return connectionFailure(e.what());
    } catch (const std::bad_alloc&) {
        return localShortageFailure(Shortage::Memory);
    } catch (const std::exception& e) {
        return connectionFailure(e.what());
    } catch (...) {
        return connectionFailure("Unknown error.");
    }
}

}  // namespace

std::string_view answerDoubtText(AnswerDoubt doubt) {
    switch (doubt) {
    case AnswerDoubt::None: break;
    case AnswerDoubt::TooLong: return "the answer is longer than 64 KiB";
    case AnswerDoubt::CutShort: return "the answer ended before the length its header announced";
    case AnswerDoubt::Compressed: return "the answer is compressed, which was not asked for and is not read";
    }
    return {};
}

std::string decodeAnswerText(std::string_view body) {
    if (!text::isValidUtf8(body)) {
        if (std::optional<std::string> gbk = text::gbkTextToUtf8(body)) return std::move(*gbk);
    }
    return text::decodeUtf8Lossy(body);
}

RequestOutcome readDeviceAnswer(Method method, const ReadMore& readMore) {
    return AnswerReader(method, readMore).read();
}

ConnectProblem connectProblemOf(const boost::system::error_code& error, bool timedOut) {
    namespace asio_error = boost::asio::error;
    if (timedOut || error == asio_error::timed_out) return ConnectProblem::TimedOut;
    if (error == asio_error::connection_refused) return ConnectProblem::Refused;
    if (error == asio_error::host_unreachable || error == asio_error::network_unreachable ||
        error == asio_error::network_down)
        return ConnectProblem::Unreachable;
    if (error == asio_error::no_descriptors || error == asio_error::no_buffer_space ||
        error == asio_error::no_memory)
        return ConnectProblem::LocalResources;
    return ConnectProblem::Other;
}

RequestOutcome connectFailure(const boost::system::error_code& error, bool timedOut) {
    // The socket is made as the connect starts: that is where a process
    // short of descriptors or buffers finds out.
    if (const std::optional<Shortage> shortage = localShortage(error)) return localShortageFailure(*shortage);
    if (timedOut)
        return connectionFailure("Connect timed out.", FailureKind::Connection, ConnectProblem::TimedOut);
    return socketFailure(error, FailureKind::Connection, connectProblemOf(error, timedOut));
}

RequestOutcome sendDeviceRequest(Method method, const ParamList& paramList, const std::string& path,
                                 const std::string& deviceIp, const RequestSettings& settings) {
    try {
        // An empty field has nothing to connect to; the message then starts
        // with its line break.
        const DeviceAddressReading host = readDeviceAddress(deviceIp);
        switch (host.problem) {
        case AddressProblem::None: break;
        case AddressProblem::Empty:
            return connectionFailure("", FailureKind::Connection, ConnectProblem::InvalidAddress);
        case AddressProblem::InvalidIp:
            // Never handed to the resolver, which would read "021" as octal.
            return connectionFailure(std::string(kInvalidIpAddress) + ".", FailureKind::Connection,
                                     ConnectProblem::InvalidAddress);
        case AddressProblem::InvalidHost:
            return connectionFailure("Invalid device address.", FailureKind::Connection,
                                     ConnectProblem::InvalidAddress);
        }

        const std::string body =
            method == Method::Post ? encodeFormBody(paramList) : joinParamLines(&paramList);
        const std::string request =
            buildRequest(method, "/" + path, host.address->urlHost(), settings.port, body);

        Exchange exchange(method, settings);
        return exchange.run(*host.address, request);
    } catch (...) {
        dropThreadContext();
        return failureOf(std::current_exception());
    }
}

std::optional<std::string> deviceRequestText(Method method, const ParamList& paramList, const std::string& path,
                                             const std::string& deviceIp, std::uint16_t port) {
    const DeviceAddressReading host = readDeviceAddress(deviceIp);
    if (!host.address) return std::nullopt;
    const std::string body = method == Method::Post ? encodeFormBody(paramList) : joinParamLines(&paramList);
    return buildRequest(method, "/" + path, host.address->urlHost(), port, body);
}

}  // namespace device
