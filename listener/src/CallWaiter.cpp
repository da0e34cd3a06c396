#include "listener/CallWaiter.h"

#include <algorithm>

namespace listener {

namespace {

constexpr std::chrono::milliseconds kStep{100};

}  // namespace

void CallWaiter::notify() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    changed_.notify_all();
}

ServeEnd CallWaiter::serve(const CallbackTable& table, std::vector<std::string> senders, const ServeLimits& limits) {
    using SteadyClock = std::chrono::steady_clock;
    const std::optional<SteadyClock::time_point> deadline =
        limits.within ? std::optional(SteadyClock::now() + *limits.within) : std::nullopt;
    auto called = [&](const std::string& ip) {
        const std::optional<SenderRecord> record = table.find(ip);
        return record && record->count > 0;
    };
    std::unique_lock lock(mutex_);
    std::uint64_t seen = generation_;
    bool check = true;  // callbacks may have come before the wait began
    for (;;) {
        if (limits.interrupted != nullptr && *limits.interrupted) return ServeEnd::Interrupted;
        if (check && limits.endWhenAllCalled) {
            // Only those still missing are looked up again.
            lock.unlock();
            senders.erase(std::remove_if(senders.begin(), senders.end(), called), senders.end());
            lock.lock();
            if (senders.empty()) return ServeEnd::AllCalled;
        }
        if (deadline) {
            const auto left = *deadline - SteadyClock::now();
            if (left <= SteadyClock::duration::zero()) return ServeEnd::TimeUp;
            if (limits.timeLeft) {
                lock.unlock();
                limits.timeLeft(std::chrono::ceil<std::chrono::seconds>(left));
                lock.lock();
            }
        }
        check = changed_.wait_for(lock, kStep, [&] { return generation_ != seen; });
        seen = generation_;
    }
}

}  // namespace listener
