#pragma once
// The requests the receiver refused, counted per sender, and when each is
// worth a console line: at most one line per sender per second, so that a
// sender retrying in a loop cannot flood the console. What is not shown is
// counted and said in that sender's next line and in the totals. Safe to
// use from several threads.

#include "listener/Callback.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace listener {

class RefusalLog {
public:
    explicit RefusalLog(std::chrono::milliseconds quiet = std::chrono::seconds(1)) : quiet_(quiet) {}

    // Counts `refusal`. When it deserves a line: how many refusals of the
    // same sender were counted without one since its last line. Nothing
    // while the sender had a line less than the quiet time before.
    std::optional<std::uint64_t> note(const Refusal& refusal);

    std::uint64_t refusedFrom(const std::string& senderIp) const;

    struct Totals {
        std::uint64_t refused = 0;
        std::size_t senders = 0;
        std::uint64_t notShown = 0;  // counted without a line, and not said in a later one
    };
    Totals totals() const;

    // Senders in the order of their first refusal, with their counts.
    std::vector<std::pair<std::string, std::uint64_t>> senders() const;

private:
    struct Sender {
        std::uint64_t refused = 0;
        std::uint64_t notShown = 0;
        Clock::time_point lastLine;
    };
    const std::chrono::milliseconds quiet_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Sender> senders_;
    std::vector<std::string> order_;
};

// "10:12:03.123 127.0.0.5 [Gate 1] refused 431: header over 16 KiB", and
// "(and 3 more since the last line)" when refusals went unshown.
std::string formatRefusalLine(const Refusal& refusal, std::string_view terminalName, std::uint64_t notShownBefore);

}  // namespace listener
