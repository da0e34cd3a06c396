#include "cli/StopRequests.h"

#include <optional>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace cli {

void StopRequests::interrupt()
{
    // Lock-free atomics only: this runs inside a signal handler.
    if (interrupted_.exchange(true)) stopNow_ = true;
}

void StopRequests::terminate()
{
    interrupted_ = true;
    stopNow_ = true;
}

bool StopRequests::waitUntilSafe(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!safe_) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

StopNowWatch::StopNowWatch(const StopRequests& requests, std::chrono::milliseconds grace, std::function<void()> giveUp)
    : giveUp_(std::move(giveUp)), thread_([this, &requests, grace] { watch(requests, grace); })
{
}

StopNowWatch::~StopNowWatch()
{
    done_ = true;
    thread_.join();
}

void StopNowWatch::watch(const StopRequests& requests, std::chrono::milliseconds grace)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> asked;
    while (!done_) {
        if (requests.stopNow().load() && (!asked || requests.closingReport())) asked = Clock::now();
        if (asked && Clock::now() - *asked > grace) {
            giveUp_();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

namespace {

StopRequests* installed = nullptr;

}  // namespace

#ifdef _WIN32

bool handleConsoleEvent(StopRequests& requests, unsigned long event)
{
    switch (event) {
    case CTRL_C_EVENT:
        requests.interrupt();
        return true;
    case CTRL_BREAK_EVENT:
        requests.terminate();
        return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Returning lets Windows end the process: first give the report its
        // last rows and its final name.
        requests.terminate();
        requests.waitUntilSafe(kConsoleCloseGrace);
        return true;
    default:
        return false;
    }
}

namespace {

BOOL WINAPI onConsoleEvent(DWORD event)
{
    return installed && handleConsoleEvent(*installed, event) ? TRUE : FALSE;
}

}  // namespace

void installStopHandlers(StopRequests& requests)
{
    installed = &requests;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

#else

namespace {

extern "C" void onSignal(int signal)
{
    if (!installed) return;
    if (signal == SIGINT)
        installed->interrupt();
    else
        installed->terminate();
}

}  // namespace

void installStopHandlers(StopRequests& requests)
{
    installed = &requests;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls carry on; those that wait for input (poll) still wake up.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

#endif

}  // namespace cli
