#pragma once
// One request that reached the receiver. Every request that can be read
// whole is a callback, whatever its method and path.

#include <chrono>
#include <string>
#include <string_view>

namespace listener {

using Clock = std::chrono::system_clock;

struct Callback {
    Clock::time_point received;
    // The sender's address as text; IPv4 senders on a dual-stack socket are
    // shown in their IPv4 form.
    std::string senderIp;
    std::string method;
    // The request target as sent: path and query.
    std::string target;
    std::string body;
};

// Why a request was refused, in the few kinds a person acts on.
enum class RefusalCause {
    Malformed,           // 400
    TooSlow,             // 408: the body came slower than the minimum rate
    BodyTooLarge,        // 413
    HeaderTooLarge,      // 431
    UnknownCoding,       // 501: a transfer coding the receiver cannot decode
    MemoryBudget,        // 503: bodies in flight hold the receiver's budget
    OutOfMemory,         // 503
    TooManyConnections,  // 503
};

// "memory budget", "body too slow", ...: the cause in a few words.
std::string_view refusalCauseText(RefusalCause cause);

// A request the receiver answered with an error instead of taking it: too
// large, too slow, malformed, or beyond what the receiver can hold at the
// moment.
struct Refusal {
    Clock::time_point at;
    std::string senderIp;
    unsigned status = 0;  // 400, 408, 413, 431, 501 or 503
    std::string reason;   // e.g. "header over 16 KiB"
    RefusalCause cause = RefusalCause::Malformed;
};

// The path part of a request target, without the query.
std::string targetPath(const std::string& target);

}  // namespace listener
