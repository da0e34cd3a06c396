// The batch runner with this computer's limits: threads the system will not
// start, and a connect sweep of more switched-off terminals than the old
// bound of 256 connects in flight.

#include "fleet/Causes.h"
#include "fleet/FleetRunner.h"

#include "device/LocalShortage.h"
#include "testsupport/FakeTerminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace fleet {
namespace {

using namespace std::chrono_literals;

const std::atomic<bool> neverCancelled{false};

std::vector<TerminalJob> jobsAt(const std::vector<std::string>& ips)
{
    std::vector<TerminalJob> jobs;
    for (const std::string& ip : ips) {
        TerminalJob job;
        job.terminal.ip = ip;
        job.settings = parseSettingList("heartbeat,task").settings;
        jobs.push_back(job);
    }
    return jobs;
}

// Starts the first `startable` threads and refuses the rest as a system out of threads does.
ThreadStart startingOnly(int startable, std::atomic<int>& refused)
{
    return [startable, &refused, started = std::make_shared<std::atomic<int>>(0)](std::function<void()> body) {
        if (++*started > startable) {
            ++refused;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    };
}

// Fewer threads than asked: fewer terminals at once, every one sent. None:
// the run ends at once with every terminal skipped for this computer's
// shortage (the sweep, when it started, is stopped and waited for).
TEST(FleetResourcesTest, ThreadsTheSystemWillNotStart)
{
    struct Case {
        const char* what;
        bool sweep;
        int startable;  // threads, the sweep's first
    };
    const Case cases[] = {
        {"two workers of eight", false, 2},
        {"no worker", false, 0},
        {"the sweep but no worker", true, 1},
        {"not even the sweep", true, 0},
        {"the sweep and two workers", true, 3},
    };
    // Nothing listens on the port: the sweep's connects are refused at once.
    const std::uint16_t port = testsupport::unusedLoopbackPort();
    for (const Case& c : cases) {
        std::vector<std::string> ips;
        for (int host = 2; host < 14; ++host) ips.push_back("127.0.0." + std::to_string(host));
        const std::vector<TerminalJob> jobs = jobsAt(ips);
        std::mutex mutex;
        int running = 0, peak = 0, ran = 0;
        const TerminalWork work = [&](const TerminalJob& each, const std::atomic<bool>&, const auto&) {
            {
                const std::lock_guard lock(mutex);
                peak = std::max(peak, ++running);
                ++ran;
            }
            std::this_thread::sleep_for(5ms);
            {
                const std::lock_guard lock(mutex);
                --running;
            }
            ReportRow ok;
            ok.ip = each.terminal.ip;
            ok.result = RowResult::Ok;
            return std::vector<ReportRow>(each.settings.size(), ok);
        };
        std::atomic<int> refused{0};
        FleetOptions options{8, std::nullopt, {}, {}, startingOnly(c.startable, refused)};
        if (c.sweep) options.sweep = ReachSweep{port, 1000ms};
        std::size_t finishedCount = 0;
        const auto outcomes = runFleet(jobs, work, options, {neverCancelled, neverCancelled},
                                       [&](const TerminalOutcome&, std::size_t) { ++finishedCount; });

        EXPECT_GT(refused, 0) << c.what;
        ASSERT_EQ(outcomes.size(), jobs.size()) << c.what;
        // The sweep's thread counts among the startable ones.
        const int workers = c.sweep ? std::max(c.startable - 1, 0) : c.startable;
        if (workers == 0) {
            EXPECT_EQ(ran, 0) << c.what;
            EXPECT_EQ(finishedCount, 0u) << c.what;
            for (const TerminalOutcome& outcome : outcomes) {
                EXPECT_FALSE(outcome.ended) << c.what;
                ASSERT_EQ(outcome.rows.size(), 2u) << c.what;
                for (const ReportRow& row : outcome.rows) {
                    EXPECT_EQ(row.result, RowResult::Skipped) << c.what;
                    EXPECT_EQ(row.cause, Cause::LocalResources) << c.what;
                    EXPECT_NE(row.message.find(device::localShortageMessage(device::Shortage::Threads)),
                              std::string::npos) << c.what;
                    EXPECT_EQ(row.ip, outcome.terminal.ip) << c.what;
                }
            }
        } else {
            EXPECT_EQ(ran, static_cast<int>(jobs.size())) << c.what;
            EXPECT_LE(peak, workers) << c.what;
            EXPECT_EQ(finishedCount, jobs.size()) << c.what;
            for (const TerminalOutcome& outcome : outcomes) EXPECT_TRUE(outcome.allOk()) << c.what;
        }
    }
}

#ifndef _WIN32
// Listeners on loopback whose accept queue is full, so that a connect to them
// times out as one to a switched-off terminal does. Made together: each
// filler's connect is given one common wait.
class SwitchedOffTerminals {
public:
    SwitchedOffTerminals(const std::vector<std::string>& ips, std::uint16_t port)
    {
        for (const std::string& ip : ips) {
            Hole hole;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
            hole.address = address;
            hole.listener = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::bind(hole.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(hole.listener, 0) != 0)
                return;
            holes_.push_back(hole);
        }
        // Connect until each one's last connect stays pending.
        for (int round = 0; round < 8 && !full(); ++round) {
            for (Hole& hole : holes_) {
                if (hole.full) continue;
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                hole.fillers.push_back(fd);
                ::connect(fd, reinterpret_cast<const sockaddr*>(&hole.address), sizeof hole.address);
            }
            std::this_thread::sleep_for(250ms);
            for (Hole& hole : holes_) {
                pollfd waiting{hole.fillers.back(), POLLOUT, 0};
                hole.full = ::poll(&waiting, 1, 0) == 0;
            }
        }
    }
    ~SwitchedOffTerminals()
    {
        for (const Hole& hole : holes_) {
            for (const int fd : hole.fillers) ::close(fd);
            ::close(hole.listener);
        }
    }
    bool full() const
    {
        return !holes_.empty() && std::all_of(holes_.begin(), holes_.end(), [](const Hole& h) { return h.full; });
    }

private:
    struct Hole {
        sockaddr_in address{};
        int listener = -1;
        std::vector<int> fillers;
        bool full = false;
    };
    std::vector<Hole> holes_;
};

// 300 switched-off terminals cost one connect time-out in all: every connect
// is in flight at once, where 256 at a time took two.
TEST(FleetResourcesTest, SwitchedOffTerminalsCostOneConnectTimeOutInAll)
{
    std::random_device random;
    const unsigned pick = random();
    std::vector<std::string> ips;
    for (int i = 1; i <= 300; ++i) {
        ips.push_back("127." + std::to_string(200 + pick % 50) + "." + std::to_string(pick / 50 % 250 + i / 256) +
                      "." + std::to_string(i % 256));
    }
    const std::uint16_t port = testsupport::unusedLoopbackPort();
    const SwitchedOffTerminals off(ips, port);
    if (!off.full()) GTEST_SKIP() << "a listener's accept queue does not fill here";

    std::atomic<int> workCalls{0};
    std::atomic<int> unreachable{0};
    const TerminalWork work = [&](const TerminalJob& each, const std::atomic<bool>&, const auto&) {
        ++workCalls;
        if (each.unreachable && each.unreachable->outcome.failureMessage.find("Connect timed out.") == 0)
            ++unreachable;
        return std::vector<ReportRow>{};
    };
    const auto timeOut = 1000ms;
    FleetOptions options{32, ReachSweep{port, timeOut}, {}};
    const auto start = std::chrono::steady_clock::now();
    runFleet(jobsAt(ips), work, options, {neverCancelled, neverCancelled}, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(workCalls, 300);
    EXPECT_EQ(unreachable, 300);
    EXPECT_GE(took, timeOut);
    EXPECT_LT(took, timeOut * 18 / 10) << "more than one round of connect time-outs";
}
#endif

}  // namespace
}  // namespace fleet
