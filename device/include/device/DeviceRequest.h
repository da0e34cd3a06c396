#pragma once
// One HTTP request to a terminal's configuration interface, and nothing more:
// plain C++ on UTF-8 strings, no user interface. Every call opens its own
// connection and releases everything before it returns.

#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device {

// Parameter lines "name=value", in the order the terminal receives them.
using ParamList = std::vector<std::string>;

enum class Method { Post, Put };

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

    static RequestSettings forMethod(Method method);  // 30000 ms for POST, 3000 ms for PUT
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
    ConnectProblem connectProblem = ConnectProblem::None;  // of a FailureKind::Connection
};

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
// received, the header, and a body of any framing, decoded as UTF-8.
RequestOutcome readDeviceAnswer(Method method, const ReadMore& readMore);

// The PUT body: lines joined with "&" after trimming the whole text; nullptr gives "".
std::string joinParamLines(const ParamList* paramList);

// The POST body: each value percent-encoded, then joined as joinParamLines joins.
std::string encodeFormBody(const ParamList& paramList);

}  // namespace device
