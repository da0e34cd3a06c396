#pragma once
// One request that reached the receiver. Every request that can be read
// whole is a callback, whatever its method and path.

#include <chrono>
#include <string>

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

// A request the receiver answered with an error instead of taking it: too
// large, malformed, or beyond what the receiver can hold at the moment.
struct Refusal {
    Clock::time_point at;
    std::string senderIp;
    unsigned status = 0;  // 400, 413, 431 or 503
    std::string reason;   // e.g. "header over 16 KiB"
};

// The path part of a request target, without the query.
std::string targetPath(const std::string& target);

}  // namespace listener
