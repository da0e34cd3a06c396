#pragma once
// Who called: per sender the first and last time, the count and the paths
// with their counts, next to the table of terminals expected to call.
// Safe to use from several threads.

#include "listener/Callback.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace listener {

struct ExpectedTerminal {
    std::string ip;
    std::string name;
};

// How many requests of a sender were refused with one status and cause.
struct RefusalTally {
    unsigned status = 0;
    RefusalCause cause = RefusalCause::Malformed;
    std::uint64_t count = 0;
};

struct SenderRecord {
    std::string ip;
    std::string name;  // from the expected table; empty for others
    bool expected = false;
    std::uint64_t count = 0;
    // Requests refused: counted by refuse(), or filled in for the report.
    std::uint64_t refused = 0;
    // Those counted by refuse(), by status and cause in the order they came.
    std::vector<RefusalTally> refusals;
    std::optional<Clock::time_point> first;
    std::optional<Clock::time_point> last;
    std::string firstPath;
    // Distinct paths in the order they first came, with their counts.
    std::vector<std::pair<std::string, std::uint64_t>> paths;
};

class CallbackTable {
public:
    // A sender that invents a new path for every request must not grow the
    // table without end: beyond this many, paths are counted together.
    static constexpr std::size_t kMaxPathsPerSender = 64;
    static constexpr std::string_view kOtherPaths = "(other)";

    // Addresses are compared in their canonical form ("::FFFF:10.0.0.1" and
    // "10.0.0.001" are 10.0.0.1); a repeated address keeps its first name.
    explicit CallbackTable(const std::vector<ExpectedTerminal>& expected = {});

    struct Arrival {
        std::string name;            // the terminal's name when expected
        bool firstFromExpected = false;  // an expected terminal's first call
        std::size_t arrived = 0;     // expected terminals that called so far
        std::size_t expected = 0;
    };
    // Counts one callback of `senderIp` for the path part of `target`.
    Arrival record(const std::string& senderIp, Clock::time_point at, std::string_view target);
    // Counts one refused request of the sender; a sender only ever refused
    // has a record with no callbacks.
    void refuse(const Refusal& refusal);

    std::size_t expectedCount() const;
    std::size_t arrivedCount() const;
    // Expected terminals first, in their table's order, then the other
    // senders in the order they first called.
    std::vector<SenderRecord> rows() const;
    // Expected terminals that have not called, in their table's order.
    std::vector<SenderRecord> missing() const;
    std::optional<SenderRecord> find(const std::string& ip) const;

private:
    // The sender's record, made when it has none; called under the lock.
    SenderRecord& recordOf(const std::string& canonicalIp);

    mutable std::mutex mutex_;
    std::vector<SenderRecord> records_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t expected_ = 0;
    std::size_t arrived_ = 0;
};

// The canonical text of an IP address (device::readDeviceAddress); other
// text is returned unchanged.
std::string canonicalAddress(const std::string& text);

}  // namespace listener
