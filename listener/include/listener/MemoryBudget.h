#pragma once
// The memory that request bodies may hold together. Each body takes its
// share as its bytes come and gives it back when it is gone, so a crowd of
// senders with large bodies is turned away instead of taking the computer's
// memory. A part of the budget, the reserve, is kept for small bodies: large
// ones stop short of it, so that a heartbeat is served while photos wait.
// Safe to use from several threads.

#include <atomic>
#include <cstdint>

namespace listener {

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit, std::uint64_t reserve = 0)
        : limit_(limit), reserve_(reserve < limit ? reserve : limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Takes `bytes` for a small body, reserve included; false (and nothing
    // taken) when that would pass the limit.
    bool take(std::uint64_t bytes) { return takeWithin(bytes, limit_); }
    // Takes `bytes` for a large body: the reserve stays free.
    bool takeLeavingReserve(std::uint64_t bytes) { return takeWithin(bytes, limit_ - reserve_); }
    void giveBack(std::uint64_t bytes) { used_ -= bytes; }

    std::uint64_t limit() const { return limit_; }
    std::uint64_t reserve() const { return reserve_; }
    std::uint64_t inUse() const { return used_.load(); }

private:
    bool takeWithin(std::uint64_t bytes, std::uint64_t ceiling) {
        std::uint64_t used = used_.load();
        do {
            if (bytes > ceiling || used > ceiling - bytes) return false;
        } while (!used_.compare_exchange_weak(used, used + bytes));
        return true;
    }

    const std::uint64_t limit_;
    const std::uint64_t reserve_;
    std::atomic<std::uint64_t> used_{0};
};

}  // namespace listener
