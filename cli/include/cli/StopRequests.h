#pragma once
// Requests to stop that come from outside the program: Ctrl+C, SIGTERM,
// SIGHUP, and on Windows Ctrl+Break, a console that closes, a logoff or a
// shutdown. The handlers only set flags; the subcommands watch them.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace cli {

class StopRequests {
public:
    // Ctrl+C: the first lets running work finish, a second stops now.
    void interrupt();
    // Everything else: stop now.
    void terminate();
    // What a stop must keep is written (or the program is ending): a closing
    // Windows console may end the process from now on.
    void markSafe() { safe_ = true; }
    // Waits for markSafe, at most `limit`; true when it came.
    bool waitUntilSafe(std::chrono::milliseconds limit) const;
    // A report is being written after a stop: StopNowWatch waits.
    void setClosingReport(bool closing) { closingReport_ = closing; }
    bool closingReport() const { return closingReport_; }

    const std::atomic<bool>& interrupted() const { return interrupted_; }
    const std::atomic<bool>& stopNow() const { return stopNow_; }

private:
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stopNow_{false};
    std::atomic<bool> safe_{false};
    std::atomic<bool> closingReport_{false};
};

// Calls `giveUp` (from a thread of its own) when the work has not ended
// within `grace` of a stop-now request, so that a stop never hangs. While a
// report is being written that time does not run: the grace starts again
// once the report is closed. The work has ended when this is destroyed.
class StopNowWatch {
public:
    StopNowWatch(const StopRequests& requests, std::chrono::milliseconds grace, std::function<void()> giveUp);
    ~StopNowWatch();
    StopNowWatch(const StopNowWatch&) = delete;
    StopNowWatch& operator=(const StopNowWatch&) = delete;

private:
    void watch(const StopRequests& requests, std::chrono::milliseconds grace);

    std::function<void()> giveUp_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Routes this platform's stop requests to `requests`, which must outlive the
// program's work. Call once, early in main.
void installStopHandlers(StopRequests& requests);

// How long a closing Windows console is held up while the report is written:
// Windows ends the process about five seconds after asking.
inline constexpr std::chrono::milliseconds kConsoleCloseGrace{4000};

#ifdef _WIN32
// What the console control handler does with `event` (a CTRL_*_EVENT); true
// when it is handled. Closing events wait up to kConsoleCloseGrace for markSafe.
bool handleConsoleEvent(StopRequests& requests, unsigned long event);
#endif

}  // namespace cli
