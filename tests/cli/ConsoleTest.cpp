// The pieces main() puts around the commands: line ends on Windows, stop
// requests and their flags, and the console's echo while a password is typed.

#include "cli/CrLfBuffer.h"
#include "cli/PasswordInput.h"
#include "cli/StopRequests.h"

#include "testsupport/Wine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cli::test {
namespace {

using namespace std::chrono_literals;

TEST(CrLfBufferTest, EachLineEndOnceAsCrLf)
{
    const struct {
        const char* name;
        std::vector<std::string> writes;  // written one after the other
        std::string shown;
    } cases[] = {
        {"LoneLineFeeds", {"a\nb\n"}, "a\r\nb\r\n"},
        {"OwnCrLfKept", {"Socket Error # 10061\r\nConnection refused.\n"},
         "Socket Error # 10061\r\nConnection refused.\r\n"},
        {"CrLfSplitAcrossWrites", {"ok\r", "\nfine"}, "ok\r\nfine"},
        {"LineFeedAlone", {"a", "\n", "\n"}, "a\r\n\r\n"},
        {"ProgressLineKeepsItsCr", {"\r 3/10", "\r 4/10", "\n"}, "\r 3/10\r 4/10\r\n"},
        {"CrThenTextThenLf", {"a\rb\n"}, "a\rb\r\n"},
        {"Empty", {""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the bulk path (strings) and the one-character path (put).
        for (const bool characterWise : {false, true}) {
            std::ostringstream target;
            CrLfBuffer buffer(target.rdbuf());
            std::ostream out(&buffer);
            for (const std::string& text : c.writes) {
                if (characterWise)
                    for (const char ch : text) out.put(ch);
                else
                    out << text;
            }
            out.flush();
            EXPECT_EQ(target.str(), c.shown);
        }
    }
}

TEST(StopRequestsTest, CtrlCTwiceOrATerminationStopsNow)
{
    StopRequests once;
    once.interrupt();
    EXPECT_TRUE(once.interrupted());
    EXPECT_FALSE(once.stopNow());
    once.interrupt();
    EXPECT_TRUE(once.stopNow());

    StopRequests terminated;
    terminated.terminate();
    EXPECT_TRUE(terminated.interrupted()) << "what watches only the first flag stops too";
    EXPECT_TRUE(terminated.stopNow());
}

TEST(StopRequestsTest, WaitingForTheReportIsBounded)
{
    StopRequests requests;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(requests.waitUntilSafe(200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    std::thread writer([&] {
        std::this_thread::sleep_for(100ms);
        requests.markSafe();
    });
    EXPECT_TRUE(requests.waitUntilSafe(10s));
    writer.join();
}

// After a stop-now request the program is ended when the work does not end
// in time, but never while the report is being written: the time starts
// again once it is closed.
TEST(StopRequestsTest, TheStopLimitWaitsWhileTheReportIsWritten)
{
    for (const bool writingReport : {false, true}) {
        SCOPED_TRACE(writingReport ? "report being written" : "no report");
        StopRequests requests;
        std::atomic<bool> gaveUp{false};
        std::chrono::steady_clock::time_point gaveUpAt;
        const auto start = std::chrono::steady_clock::now();
        {
            const StopNowWatch watch(requests, 200ms, [&] {
                gaveUpAt = std::chrono::steady_clock::now();
                gaveUp = true;
            });
            requests.setClosingReport(writingReport);
            requests.terminate();
            std::this_thread::sleep_for(700ms);
            EXPECT_EQ(gaveUp.load(), !writingReport);
            requests.setClosingReport(false);
            const auto limit = std::chrono::steady_clock::now() + 5s;
            while (!gaveUp && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(gaveUp);
        // Written for 700 ms, then the 200 ms grace (looked at every 50 ms).
        EXPECT_GE(gaveUpAt - start, writingReport ? 800ms : 200ms);
    }
    // Work that ends in time is left alone.
    StopRequests requests;
    bool gaveUp = false;
    {
        const StopNowWatch watch(requests, 200ms, [&] { gaveUp = true; });
        requests.terminate();
    }
    EXPECT_FALSE(gaveUp);
}

#ifdef _WIN32

// A closing console, a logoff or a shutdown: stop now, and hold Windows off
// until the report is written, but not past the grace Windows gives.
TEST(ConsoleEventsTest, ClosingTheConsoleWaitsForTheReport)
{
    for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        StopRequests requests;
        std::thread writer([&] {
            while (!requests.stopNow()) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(300ms);
            requests.markSafe();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(handleConsoleEvent(requests, event));
        const auto waited = std::chrono::steady_clock::now() - start;
        writer.join();
        EXPECT_GE(waited, 300ms);
        EXPECT_LT(waited, kConsoleCloseGrace);
    }

    StopRequests neverSafe;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(handleConsoleEvent(neverSafe, CTRL_CLOSE_EVENT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, kConsoleCloseGrace);
}

TEST(ConsoleEventsTest, CtrlCAndCtrlBreak)
{
    StopRequests requests;
    EXPECT_TRUE(handleConsoleEvent(requests, CTRL_C_EVENT));
    EXPECT_TRUE(requests.interrupted());
    EXPECT_FALSE(requests.stopNow());
    EXPECT_TRUE(handleConsoleEvent(requests, CTRL_C_EVENT));
    EXPECT_TRUE(requests.stopNow());

    StopRequests broken;
    EXPECT_TRUE(handleConsoleEvent(broken, CTRL_BREAK_EVENT));
    EXPECT_TRUE(broken.stopNow());
}

// The echo switch on a real console: off while alive, the mode before
// restored after.
TEST(ConsoleEchoOffTest, EchoIsOffOnlyWhileReading)
{
    const bool ownConsole = GetConsoleWindow() == nullptr && AllocConsole();
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD before = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &before)) {
        if (ownConsole) FreeConsole();
        GTEST_SKIP() << "no console to test with" << (testsupport::runningUnderWine() ? " under Wine" : "");
    }
    const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetConsoleMode(input, before | ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
    DWORD echoing = 0;
    GetConsoleMode(input, &echoing);
    {
        const ConsoleEchoOff quiet;
        EXPECT_TRUE(quiet.active());
        DWORD mode = 0;
        GetConsoleMode(input, &mode);
        EXPECT_EQ(mode & ENABLE_ECHO_INPUT, 0u);
        EXPECT_EQ(mode | ENABLE_ECHO_INPUT, echoing) << "only the echo changes";
    }
    DWORD after = 0;
    GetConsoleMode(input, &after);
    EXPECT_EQ(after, echoing);
    SetConsoleMode(input, before);
    SetStdHandle(STD_INPUT_HANDLE, standardInput);
    CloseHandle(input);
    if (ownConsole) FreeConsole();
}

#endif

}  // namespace
}  // namespace cli::test
