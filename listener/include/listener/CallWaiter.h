#pragma once
// Serving until the senders one waits for have called, the time is up, or
// the user pressed Ctrl+C: the one wait behind `listen --within` and
// `apply --verify`. The server runs on its own threads; this only waits,
// in short steps, since Ctrl+C merely sets a flag.

#include "listener/CallbackTable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace listener {

enum class ServeEnd { AllCalled, TimeUp, Interrupted };

struct ServeLimits {
    std::optional<std::chrono::seconds> within;  // none: no time limit
    // False: serve on once everyone called, until the time is up or Ctrl+C.
    bool endWhenAllCalled = true;
    const std::atomic<bool>* interrupted = nullptr;
    // While a time limit runs, called at every step with the seconds left
    // (rounded up), e.g. for a status line.
    std::function<void(std::chrono::seconds left)> timeLeft;
};

class CallWaiter {
public:
    // From the receiver's threads: a callback that may be one waited for
    // is in the table.
    void notify();

    // Waits until each of `senders` has a callback in `table` (at once when
    // there are none), or a limit of `limits` ends the wait.
    ServeEnd serve(const CallbackTable& table, std::vector<std::string> senders, const ServeLimits& limits);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
};

}  // namespace listener
