// The sweep over a made-up site on a loopback /24: answering terminals, a
// host that accepts and says nothing, one that answers something other than
// HTTP, switched-off hosts and refusing addresses; the bound on connections
// in flight, the request it sends, and a scan stopped half-way.

#include "discovery/PortScan.h"

#include "discoverytest/LoopbackSite.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace discovery {
namespace {

using namespace std::chrono_literals;
using discoverytest::httpAnswer;
using discoverytest::LoopbackSite;
using Clock = std::chrono::steady_clock;

std::vector<Ipv4> wholeBlock(const LoopbackSite& site)
{
    std::vector<Ipv4> addresses;
    for (int host = 1; host <= 254; ++host) addresses.push_back(site.ipv4(host));
    return addresses;
}

TEST(PortScanTest, ListsTheHostsThatOpenedWithWhatTheySaid)
{
    LoopbackSite site;
    site.terminal(30, httpAnswer("HTTP/1.1 200 OK", "Server: terminal\r\nContent-Type: application/json\r\n",
                                 "{\"success\":false,\"msg\":\"no route\"}"));
    site.terminal(7, httpAnswer("HTTP/1.1 404 Not Found", "Server: lighttpd\r\n", ""));
    site.silent(200);
    site.terminal(150, "SSH-2.0-OpenSSH_9.2\r\n");
    if (!site.switchedOff(99) || !site.switchedOff(100)) GTEST_SKIP() << "a listener's accept queue does not fill here";

    ScanOptions options;
    options.port = site.port();
    options.connectTimeout = 400ms;
    options.answerTimeout = 600ms;
    std::atomic<bool> cancel{false};
    std::vector<Probe> probes;
    std::size_t lastDone = 0, lastTotal = 0;
    ScanCallbacks callbacks;
    callbacks.probed = [&](const Probe& probe) { probes.push_back(probe); };
    callbacks.progress = [&](const ScanProgress& progress) {
        EXPECT_GE(progress.done, lastDone);
        lastDone = progress.done;
        lastTotal = progress.total;
    };

    const auto start = Clock::now();
    const ScanResult result = scanPorts(wholeBlock(site), options, cancel, callbacks);
    const auto took = Clock::now() - start;

    ASSERT_EQ(result.found.size(), 4u);
    const std::pair<int, const char*> expected[] = {
        {7, "HTTP 404, Server: lighttpd"},
        {30, "HTTP 200, Server: terminal, JSON: success, msg"},
        {150, "open, no HTTP answer"},
        {200, "open, no HTTP answer"},
    };
    for (std::size_t i = 0; i < result.found.size(); ++i) {
        EXPECT_EQ(ipv4Text(result.found[i].address), site.address(expected[i].first));
        EXPECT_EQ(result.found[i].outcome, ProbeOutcome::Opened);
        EXPECT_EQ(describeAnswer(result.found[i].answer), expected[i].second) << site.address(expected[i].first);
    }
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.done, 254u);
    EXPECT_EQ(lastDone, 254u);
    EXPECT_EQ(lastTotal, 254u);

    // Every address reported once: two time-outs, the rest refused.
    ASSERT_EQ(probes.size(), 254u);
    std::map<ProbeOutcome, int> outcomes;
    for (const Probe& probe : probes) ++outcomes[probe.outcome];
    EXPECT_EQ(outcomes[ProbeOutcome::TimedOut], 2);
    EXPECT_EQ(outcomes[ProbeOutcome::Refused], 248);
    // All at once: one connect time-out and one answer wait, not one per host.
    EXPECT_LT(took, 3s);
}

TEST(PortScanTest, SendsOneGetWithHostAndClose)
{
    LoopbackSite site;
    std::string request;
    testsupport::FakeTerminal::Options options;
    options.address = site.address(5);
    options.port = site.port();
    testsupport::FakeTerminal terminal({testsupport::FakeTerminal::send(httpAnswer("HTTP/1.1 200 OK", "", ""))},
                                       options);
    ScanOptions scan;
    scan.port = site.port();
    std::atomic<bool> cancel{false};
    const ScanResult result = scanPorts({site.ipv4(5)}, scan, cancel);
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(terminal.receivedRequest(), "GET / HTTP/1.1\r\nHost: " + site.address(5) + ":" +
                                              std::to_string(site.port()) +
                                              "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(terminal.connections(), 1);
}

TEST(PortScanTest, ReadsAtMostTheAnswerLimit)
{
    LoopbackSite site;
    site.terminal(9, httpAnswer("HTTP/1.1 200 OK", "", "<title>" + std::string(100000, 'y')));
    ScanOptions options;
    options.port = site.port();
    options.connectTimeout = 400ms;
    std::atomic<bool> cancel{false};
    const auto start = Clock::now();
    const ScanResult result = scanPorts({site.ipv4(9)}, options, cancel);
    EXPECT_LT(Clock::now() - start, 1500ms);  // stopped at the limit, not at the answer wait
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.found[0].answer.title.size(), 83u);  // cut to 80 characters and "..."
}

TEST(PortScanTest, ConnectionsInFlightStayWithinTheBound)
{
    LoopbackSite site;
    for (int host = 1; host <= 6; ++host) {
        if (!site.switchedOff(host)) GTEST_SKIP() << "a listener's accept queue does not fill here";
    }
    std::vector<Ipv4> addresses;
    for (int host = 1; host <= 6; ++host) addresses.push_back(site.ipv4(host));
    ScanOptions options;
    options.port = site.port();
    options.connectTimeout = 300ms;
    options.parallel = 2;
    std::atomic<bool> cancel{false};
    const auto start = Clock::now();
    const ScanResult result = scanPorts(addresses, options, cancel);
    // Three rounds of two time-outs.
    EXPECT_GE(Clock::now() - start, 850ms);
    EXPECT_EQ(result.done, 6u);
    EXPECT_TRUE(result.found.empty());
}

TEST(PortScanTest, StopsSoonAfterCancelWithWhatWasFound)
{
    LoopbackSite site;
    site.terminal(1, httpAnswer("HTTP/1.1 200 OK", "", ""));
    for (int host = 2; host <= 4; ++host) {
        if (!site.switchedOff(host)) GTEST_SKIP() << "a listener's accept queue does not fill here";
    }
    std::vector<Ipv4> addresses = wholeBlock(site);
    ScanOptions options;
    options.port = site.port();
    options.connectTimeout = 20s;
    options.parallel = 4;  // the switched-off hosts keep three of the four slots
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(500ms);
        cancel = true;
    });
    const auto start = Clock::now();
    const ScanResult result = scanPorts(addresses, options, cancel);
    stopper.join();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(result.cancelled);
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.found[0].address, site.ipv4(1));
    EXPECT_LT(result.done, addresses.size());
}

#ifndef _WIN32
// With fewer file descriptors than --parallel asks for, the sweep narrows
// instead of losing addresses.
TEST(PortScanTest, RunningOutOfFileDescriptorsLosesNoAddress)
{
    // Every address refuses: a fake terminal here would need descriptors too.
    LoopbackSite site;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit narrow = before;
    narrow.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &narrow), 0);

    ScanOptions options;
    options.port = site.port();
    options.parallel = 256;
    std::atomic<bool> cancel{false};
    std::set<Ipv4> refused;
    ScanCallbacks callbacks;
    callbacks.probed = [&](const Probe& probe) {
        if (probe.outcome == ProbeOutcome::Refused) refused.insert(probe.address);
    };
    const ScanResult result = scanPorts(wholeBlock(site), options, cancel, callbacks);
    ::setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_EQ(result.done, 254u);
    EXPECT_EQ(refused.size(), 254u);
}
#endif

TEST(PortScanTest, NothingToScanEndsAtOnce)
{
    std::atomic<bool> cancel{false};
    int progressCalls = 0;
    ScanCallbacks callbacks;
    callbacks.progress = [&](const ScanProgress&) { ++progressCalls; };
    const ScanResult result = scanPorts({}, ScanOptions{}, cancel, callbacks);
    EXPECT_TRUE(result.found.empty());
    EXPECT_EQ(result.done, 0u);
    EXPECT_EQ(progressCalls, 1);
}

}  // namespace
}  // namespace discovery
