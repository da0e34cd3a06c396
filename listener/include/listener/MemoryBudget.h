#pragma once
// The memory that request bodies may hold together. Each body takes its
// share before the bytes come and gives it back when it is gone, so a crowd
// of senders with large bodies is turned away instead of taking the
// computer's memory. Safe to use from several threads.

#include <atomic>
#include <cstdint>

namespace listener {

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Takes `bytes`; false (and nothing taken) when that would pass the limit.
    bool take(std::uint64_t bytes) {
        std::uint64_t used = used_.load();
        do {
            if (bytes > limit_ || used > limit_ - bytes) return false;
        } while (!used_.compare_exchange_weak(used, used + bytes));
        return true;
    }
    void giveBack(std::uint64_t bytes) { used_ -= bytes; }

    std::uint64_t limit() const { return limit_; }
    std::uint64_t inUse() const { return used_.load(); }

private:
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> used_{0};
};

}  // namespace listener
