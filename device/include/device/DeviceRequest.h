#pragma once
// One HTTP request to a terminal's configuration interface, and nothing more:
// plain C++ on UTF-8 strings, no user interface. Every call opens its own
// connection and releases everything before it returns.

#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// Parameter lines "name=value", in the order the terminal receives them.
using ParamList = std::vector<std::string>;

enum class Method { Post, Put };

// How long one request, or one terminal's share of a batch run, may take in
// all, name lookup included; and the longest wait for that lookup.
inline constexpr std::chrono::seconds kOverallDeadline{60};
inline constexpr std::chrono::milliseconds kLookupTimeout{5000};

// The most of an answer that is read: terminals answer with a few hundred
// bytes of JSON, and a longer answer is no answer to a setting.
inline constexpr std::size_t kAnswerLimit = 64 * 1024;

struct RequestSettings {
    std::uint16_t port = 8090;
    std::chrono::milliseconds connectTimeout{2000};
    // Longest silence of the terminal accepted while waiting for or reading the answer.
    std::chrono::milliseconds readTimeout{30000};
    // Batch runs only (the window has neither): a longest wait for the name
    // lookup, and a point in time after which the request is abandoned
    // whatever it is waiting for, so a terminal that trickles bytes cannot
    // hold a caller.
    std::optional<std::chrono::milliseconds> lookupTimeout;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // How long the deadline gives, named in its failure message when set.
    std::optional<std::chrono::seconds> deadlineLength;

    static RequestSettings forMethod(Method method);  // 30000 ms for POST, 3000 ms for PUT
    // forMethod with the overall limit of a single request a person waits
    // for: a deadline `overall` from now and the lookup limit, so that a
    // terminal that trickles its answer cannot hold the caller.
    static RequestSettings withOverallDeadline(Method method, std::chrono::seconds overall = kOverallDeadline);
};

// Why a request failed, for callers that decide what to do next (a batch
// run stops sending to a terminal it cannot reach). The message stays the one
// the operator is shown.
enum class FailureKind {
    None,
    // No connection: an empty or invalid address, a name that does not
    // resolve, a refused or timed-out connect, or any other connect error.
    Connection,
    // The terminal fell silent for the read time-out (or took no request bytes for it).
    ReadTimeout,
    // Anything after the connection stood: a failure status, a close before
    // the status line, a reset, a malformed answer.
    Other,
    // RequestSettings::deadline passed before the answer was complete.
    Deadline,
    // The answer arrived but could not be read: a malformed header or body,
    // or a header longer than 64 KiB. The terminal's fault, not the network's.
    UnreadableAnswer,
    // This computer ran out of file descriptors, memory or threads
    // (LocalShortage.h): not the terminal's fault.
    LocalShortage,
};

// Why an answer that arrived cannot confirm a setting, whatever it says.
enum class AnswerDoubt {
    None,
    TooLong,     // longer than kAnswerLimit: read no further, its start kept
    CutShort,    // the terminal closed before the length its header announced
    Compressed,  // sent with a content coding, which was not asked for and is not read
};

// What went wrong with a FailureKind::Connection, for telling an installer
// what to check: the terminal's power and cable, its address, or the network.
enum class ConnectProblem {
    None,
    InvalidAddress,  // empty or not an address: nothing was looked up
    NameNotFound,    // the host name did not resolve
    TimedOut,        // nothing answered the connect
    Refused,         // the host answered, but nothing listens on the port
    Unreachable,     // no route to the host or its network
    LocalResources,  // this computer ran out of descriptors, buffers or memory
    Other,
};

// The problem behind a connect that ended with `error` (or ran out of time).
ConnectProblem connectProblemOf(const boost::system::error_code& error, bool timedOut);

struct RequestOutcome {
    bool failed = false;
    FailureKind failureKind = FailureKind::None;
    // The decoded body of a successful answer; empty after every failure.
    std::string responseText;
    // What the operator is shown when the request failed; empty otherwise.
    std::string failureMessage;
    // What may stand beside a plain description of the failure: the system's
    // own words for a socket error (in the system's language, UTF-8, without
    // a Windows error number), or the status line a terminal refused with.
    // Empty where the kind of failure says it all (a time-out, a close, an
    // invalid address, an unreadable answer).
    std::string detail;
    // Set on an answer that was read (failed is false) but is not whole or
    // not plain; answerDoubtText says why.
    AnswerDoubt answerDoubt = AnswerDoubt::None;
    ConnectProblem connectProblem = ConnectProblem::None;  // of a FailureKind::Connection
};

// Why an answer with this doubt confirms nothing ("the answer is longer than
// 64 KiB"); empty for AnswerDoubt::None.
std::string_view answerDoubtText(AnswerDoubt doubt);

// Sends one POST (form body) or PUT (joined body) to http://deviceIp:port/path.
// deviceIp is read with readDeviceAddress (DeviceAddress.h): its canonical
// form is connected to and named in the Host header, and an invalid IP
// address fails with FailureKind::Connection before anything is looked up.
// Never throws.
RequestOutcome sendDeviceRequest(Method method, const ParamList& paramList, const std::string& path,
                                 const std::string& deviceIp, const RequestSettings& settings);

inline RequestOutcome sendDeviceRequest(Method method, const ParamList& paramList,
                                        const std::string& path, const std::string& deviceIp) {
    return sendDeviceRequest(method, paramList, path, deviceIp, RequestSettings::forMethod(method));
}

// The failure sendDeviceRequest reports when the connect to the terminal
// ends with `error`, or runs out of time ("Connect timed out.").
RequestOutcome connectFailure(const boost::system::error_code& error, bool timedOut);

// The exact bytes sendDeviceRequest would send for these arguments (request
// line, header and body), for showing a run before it is made; nullopt when
// the address would be refused.
std::optional<std::string> deviceRequestText(Method method, const ParamList& paramList, const std::string& path,
                                             const std::string& deviceIp, std::uint16_t port = 8090);

// Where the terminal's answer comes from: appends the next bytes that arrive
// to `pending` and returns how the wait ended (eof once the terminal closed,
// beast::error::timeout after a silence, or another socket error).
using ReadMore = std::function<boost::system::error_code(std::string& pending)>;

// Reads the terminal's answer to a request sent with `method` as
// sendDeviceRequest does once the request is on the wire: the status line as
// received, the header, and a body of any framing, decoded as decodeAnswerText does.
RequestOutcome readDeviceAnswer(Method method, const ReadMore& readMore);

// The text of an answer body: UTF-8, or GBK text when the bytes are no
// UTF-8 but are GBK text (older firmware answers in the Chinese code page);
// anything else as UTF-8 with U+FFFD for each malformed sequence.
std::string decodeAnswerText(std::string_view body);

// The PUT body: lines joined with "&" after trimming the whole text; nullptr
// gives "". Each value is form-encoded as far as the terminal's form reader
// needs to read it back as typed: "%", "&", "+" and the characters below
// U+0020 become %XX, so nothing typed can add or split a field.
std::string joinParamLines(const ParamList* paramList);

// The POST body: each value percent-encoded, then joined as joinParamLines joins.
std::string encodeFormBody(const ParamList& paramList);

}  // namespace device
