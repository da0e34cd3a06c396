// callbacksetup-cli apply as a site run: the verdicts in the report and the
// exit code, a report that survives a kill or a stop, retries that know the
// whole site, what is sent by default, and the dry run.

#include "CliTestSupport.h"

#include "cli/CliApp.h"
#include "fleet/TerminalRun.h"
#include "text/Csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace cli::test {
namespace {

using testsupport::FakeTerminal;
using namespace std::chrono_literals;

// The report's rows by "ip setting" to their result, and the full records.
struct Report {
    std::vector<std::vector<std::string>> records;  // without the header
    std::map<std::string, std::string> results;

    explicit Report(const std::string& bytes)
    {
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        const text::CsvParse parse = text::parseCsv(bytes.substr(std::min<std::size_t>(3, bytes.size())));
        EXPECT_FALSE(parse.error);
        for (std::size_t i = 1; i < parse.records.size(); ++i) {
            records.push_back(parse.records[i].fields);
            results[parse.records[i].fields[0] + " " + parse.records[i].fields[2]] = parse.records[i].fields[3];
        }
    }
    std::size_t count(const std::string& result) const
    {
        return static_cast<std::size_t>(std::count_if(results.begin(), results.end(),
                                                      [&](const auto& entry) { return entry.second == result; }));
    }
};

// A terminal on a fixed address, answering every connection with `body`.
std::unique_ptr<FakeTerminal> terminalAt(const std::string& ip, const std::string& body)
{
    FakeTerminal::Options options;
    options.address = ip;
    options.port = 8090;
    options.everyConnection = true;
    return std::make_unique<FakeTerminal>(FakeTerminal::Script{FakeTerminal::send(httpAnswer(body))}, options);
}

class ApplyRunTest : public ::testing::Test {
protected:
    void SetUp() override { writeConfig(config_, ConfigValues{}); }

    std::vector<std::string> args(const std::string& terminalsCsv, std::vector<std::string> extra = {})
    {
        std::vector<std::string> made{"apply", "--terminals", folder_.write("terminals.csv", terminalsCsv),
                                      "--config", config_, "--report", report_};
        made.insert(made.end(), extra.begin(), extra.end());
        return made;
    }

    TestFolder folder_;
    std::string config_ = folder_.path("config.ini").string();
    std::string report_ = folder_.path("report.csv").string();
};

// Only an answer that says success is ok; a refusal carries the terminal's
// reason to the report and the console.
TEST_F(ApplyRunTest, VerdictsReachTheReportAndTheExitCode)
{
    const struct {
        const char* name;
        std::string body;
        const char* result;
    } cases[] = {
        {"Ok", "{\"success\":true}", "ok"},
        {"RefusedWithReason", "{\"success\":false,\"msg\":\"密码错误\"}", "refused"},
        {"LoginPage", "<html><body>login</body></html>", "unconfirmed"},
        {"CutOff", "{\"succ", "unconfirmed"},
    };
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip\n";
    for (const auto& c : cases) {
        terminals.push_back(std::make_unique<Terminal>(c.body));
        csv += terminals.back()->ip() + "\n";
    }
    const RunResult run = runSite(args(csv, {"--settings", "task"}));
    EXPECT_EQ(run.code, 1) << run.err;
    const Report report(folder_.read("report.csv"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(report.results.at(terminals[i]->ip() + " task"), cases[i].result);
    }
    // The table's text with the terminal's own reason; the cause beside it.
    EXPECT_TRUE(report.records[1][4].starts_with("the terminal refused the setting - check"));
    EXPECT_TRUE(report.records[1][4].ends_with(" (密码错误)")) << report.records[1][4];
    EXPECT_EQ(report.records[1][8], "refused");
    EXPECT_NE(run.err.find(terminals[1]->ip() + " task refused: " + report.records[1][4]), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("4 terminals: 1 ok, 1 refused, 2 unconfirmed, 0 failed\n"), std::string::npos) << run.out;

    // All of them ok: exit 0.
    Terminal good;
    EXPECT_EQ(runSite(args("ip\n" + good.ip() + "\n", {"--settings", "task", "--force"})).code, 0);
}

#ifndef _WIN32  // the hard kill and SIGTERM are POSIX signals
// A hard kill leaves the row of every finished setting in the .partial
// file; a retry on it sends only what is missing and the site is complete.
TEST_F(ApplyRunTest, KillNineMidRunThenRetryOnThePartialReportFinishesTheSite)
{
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip,name\n";
    for (int i = 0; i < 40; ++i) {
        terminals.push_back(std::make_unique<Terminal>(
            FakeTerminal::Script{FakeTerminal::pause(40ms), FakeTerminal::send(httpAnswer("{\"success\":true}"))}));
        csv += terminals.back()->ip() + ",t" + std::to_string(i) + "\n";
    }
    const RunResult killed = runSite(args(csv, {"--settings", "heartbeat,task", "--parallel", "4"}), "",
                                        [&](int pid) {
                                            const auto limit = std::chrono::steady_clock::now() + 20s;
                                            while (terminals[15]->connections() == 0 &&
                                                   std::chrono::steady_clock::now() < limit)
                                                std::this_thread::sleep_for(2ms);
                                            ::kill(pid, SIGKILL);
                                        });
    EXPECT_EQ(killed.code, 128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(report_));
    const std::string partial = report_ + ".partial";
    ASSERT_TRUE(std::filesystem::exists(partial));
    const Report before(folder_.read("report.csv.partial"));
    EXPECT_GE(before.count("ok"), 2u * 10u);
    EXPECT_LT(before.count("ok"), 2u * 40u);
    EXPECT_EQ(before.records.size(), before.count("ok"));  // only finished settings
    std::vector<int> connections;
    for (const auto& terminal : terminals) connections.push_back(terminal->connections());

    const RunResult retry = runSite({"apply", "--terminals", folder_.path("terminals.csv").string(), "--config",
                                        config_, "--retry-failed", partial, "--report",
                                        folder_.path("retry.csv").string(), "--parallel", "8", "--settings",
                                        "heartbeat,task"});
    EXPECT_EQ(retry.code, 0) << retry.err;
    const Report after(folder_.read("retry.csv"));
    EXPECT_EQ(after.records.size(), 80u);
    EXPECT_EQ(after.count("ok"), 80u);
    for (std::size_t i = 0; i < terminals.size(); ++i) {
        const int unreported = static_cast<int>(before.results.count(terminals[i]->ip() + " heartbeat") == 0) +
                               static_cast<int>(before.results.count(terminals[i]->ip() + " task") == 0);
        EXPECT_EQ(terminals[i]->connections(), connections[i] + unreported) << i;
        // The report is in the list's order again.
        EXPECT_EQ(after.records[2 * i][1], "t" + std::to_string(i));
    }
    EXPECT_NE(retry.out.find("40 terminals: 40 ok,"), std::string::npos) << retry.out;
}

#endif

// Stop now: the run returns without waiting for terminals that do not
// answer, and the report (under its own name) keeps every finished row and
// skipped rows for the rest.
TEST_F(ApplyRunTest, StopNowKeepsEveryFinishedRowAndReturnsAtOnce)
{
    Terminal fast1, fast2;
    Terminal slow(FakeTerminal::Script{FakeTerminal::pause(1000ms), FakeTerminal::send(httpAnswer("{}"))});
    std::ostringstream out, err;
    std::istringstream in;
    std::atomic<bool> interrupted{false}, stopNow{false};
    Environment environment{out, err, in, false, interrupted, stopNow, ""};
    std::thread stopper([&] {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while ((fast1.connections() < 2 || fast2.connections() < 2 || slow.connections() < 1) &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(2ms);
        std::this_thread::sleep_for(100ms);
        interrupted = true;
        stopNow = true;
    });
    std::vector<std::string> argv{"callbacksetup-cli"};
    for (const std::string& arg : args("ip\n" + fast1.ip() + "\n" + slow.ip() + "\n" + fast2.ip() + "\n",
                                       {"--settings", "heartbeat,task"}))
        argv.push_back(arg);
    const auto start = std::chrono::steady_clock::now();
    const int code = runCli(argv, environment);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();

    EXPECT_EQ(code, kExitInterrupted) << err.str();
    EXPECT_LT(elapsed, 900ms);
    EXPECT_FALSE(std::filesystem::exists(report_ + ".partial"));
    const Report report(folder_.read("report.csv"));
    EXPECT_EQ(report.records.size(), 6u);
    for (const Terminal* fast : {&fast1, &fast2}) {
        EXPECT_EQ(report.results.at(fast->ip() + " heartbeat"), "ok");
        EXPECT_EQ(report.results.at(fast->ip() + " task"), "ok");
    }
    EXPECT_EQ(report.results.at(slow.ip() + " heartbeat"), "failed");
    // Its heartbeat may have reached it: failed, not "not sent".
    const auto inFlight = std::find_if(report.records.begin(), report.records.end(), [&](const auto& record) {
        return record.at(0) == slow.ip() && record.at(2) == "heartbeat";
    });
    ASSERT_NE(inFlight, report.records.end());
    EXPECT_EQ(inFlight->at(8), "stopped-under-way");
    EXPECT_EQ(inFlight->at(4), fleet::causeMessage(fleet::Cause::StoppedUnderWay, fleet::Language::English));
    EXPECT_EQ(report.results.at(slow.ip() + " task"), "skipped");
    // The slow terminal's request is still under way; let it end before the terminal goes.
    std::this_thread::sleep_for(1000ms);
}

// A first Ctrl+C while the connects are still being tried ends the run
// without waiting for their time-out: the terminals not yet reached are
// reported as not sent.
TEST_F(ApplyRunTest, InterruptDuringTheConnectSweepEndsAtOnce)
{
    Terminal good;
    BlackHole dead;
    if (!dead.ready()) GTEST_SKIP() << "no loopback listener with a full accept queue here";
    std::ostringstream out, err;
    std::istringstream in;
    std::atomic<bool> interrupted{false}, stopNow{false};
    Environment environment{out, err, in, false, interrupted, stopNow, ""};
    std::thread stopper([&] {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (good.connections() < 1 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
        std::this_thread::sleep_for(100ms);
        interrupted = true;
    });
    std::vector<std::string> argv{"callbacksetup-cli"};
    for (const std::string& arg : args("ip\n" + dead.ip() + "\n" + good.ip() + "\n", {"--settings", "task"}))
        argv.push_back(arg);
    const auto start = std::chrono::steady_clock::now();
    const int code = runCli(argv, environment);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();

    EXPECT_EQ(code, kExitInterrupted) << err.str();
    EXPECT_LT(elapsed, 1500ms) << "the 2 s connect time-out was waited for";
    const Report report(folder_.read("report.csv"));
    EXPECT_EQ(report.results.at(good.ip() + " task"), "ok");
    EXPECT_EQ(report.results.at(dead.ip() + " task"), "skipped");
}

#ifndef _WIN32
// SIGTERM, SIGHUP and a second Ctrl+C stop at once: the report is whole,
// under its name, and the run ends as a stop does, with its summary and
// where the report is.
TEST_F(ApplyRunTest, SigtermLeavesEveryFinishedRowAndTheSummary)
{
    const struct {
        const char* name;
        std::vector<int> signals;
    } cases[] = {
        {"Terminate", {SIGTERM}},
        {"HangUp", {SIGHUP}},
        {"CtrlCTwice", {SIGINT, SIGINT}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(report_);
        Terminal fast;
        Terminal slow(FakeTerminal::Script{FakeTerminal::pause(1500ms), FakeTerminal::send(httpAnswer("{}"))});
        const RunResult run =
            runSite(args("ip\n" + fast.ip() + "\n" + slow.ip() + "\n", {"--settings", "task"}), "", [&](int pid) {
                const auto limit = std::chrono::steady_clock::now() + 10s;
                while ((fast.connections() < 1 || slow.connections() < 1) && std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(2ms);
                std::this_thread::sleep_for(100ms);
                for (const int signal : c.signals) {
                    ::kill(pid, signal);
                    std::this_thread::sleep_for(20ms);
                }
            });
        EXPECT_EQ(run.code, 130) << run.err;
        const Report report(folder_.read("report.csv"));
        EXPECT_EQ(report.results.at(fast.ip() + " task"), "ok");
        EXPECT_EQ(report.results.at(slow.ip() + " task"), "failed");
        EXPECT_NE(run.out.find("2 terminals: 1 ok, 0 refused, 0 unconfirmed, 1 failed\n1 request failed:\n"
                               "  1 × stopped-under-way: stopped while the request was under way"),
                  std::string::npos)
            << run.out;
        EXPECT_TRUE(run.out.ends_with("\nReport: " + report_ + "\n")) << run.out;
        EXPECT_NE(run.err.find("Stopped: what was not finished is reported as skipped."), std::string::npos) << run.err;
        std::this_thread::sleep_for(1500ms);
    }
}

#endif

// A terminal that trickles its answer a byte at a time never goes silent
// long enough for the read time-out; the deadline ends it, and its other
// settings are not sent.
TEST_F(ApplyRunTest, DeadlineEndsATerminalThatTricklesItsAnswer)
{
    FakeTerminal::Script trickle{FakeTerminal::send("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n")};
    for (int i = 0; i < 40; ++i) {
        trickle.push_back(FakeTerminal::pause(100ms));
        trickle.push_back(FakeTerminal::send("x"));
    }
    Terminal slow(trickle);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run =
        runSite(args("ip\n" + slow.ip() + "\n", {"--settings", "heartbeat,task", "--deadline", "1"}));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_LT(took, 3s);
    const Report report(folder_.read("report.csv"));
    EXPECT_EQ(report.results.at(slow.ip() + " heartbeat"), "failed");
    EXPECT_EQ(report.records.at(0).at(8), "deadline");
    EXPECT_TRUE(report.records.at(0).at(4).ends_with(" (1 s)")) << report.records.at(0).at(4);
    EXPECT_EQ(report.results.at(slow.ip() + " task"), "skipped");
    EXPECT_EQ(report.records.at(1).at(8), "time-up");
    // The terminal plays its script to the end before it goes.
    std::this_thread::sleep_for(3500ms);
}

// The password change is accepted in the first run and the task fails;
// two retries in a row both use the new password, and each report holds
// the whole site.
TEST_F(ApplyRunTest, TwoRetriesInARowAfterAPasswordChange)
{
    const std::string ip = nextLoopbackAddress();
    Terminal other;
    const std::string csv = "ip,password\n" + ip + ",Old-Secret\n" + other.ip() + ",Other-Secret\n";
    {
        auto terminal = terminalAt(ip, "{\"success\":true}");
        const RunResult run = runInProcess(args(csv, {"--settings", "password", "--yes"}));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(requestBody(terminal->receivedRequests(1).at(0)), "oldPass=Old-Secret&newPass=cfg-NewSecret-2");
    }
    // The task of that run did not get through (a fake answers every request alike).
    std::string first = folder_.read("report.csv");
    first += ip + ",,task,failed,Read timed out.,,1,2026-12-05 09:07:03\r\n";
    folder_.write("report.csv", first);

    std::string previous = report_;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto terminal = terminalAt(ip, round == 1 ? "{\"success\":false,\"msg\":\"busy\"}" : "{\"success\":true}");
        const std::string next = folder_.path("retry" + std::to_string(round) + ".csv").string();
        const RunResult retry =
            runInProcess({"apply", "--terminals", folder_.path("terminals.csv").string(), "--config", config_,
                          "--retry-failed", previous, "--report", next});
        EXPECT_EQ(retry.code, round == 1 ? 1 : 0) << retry.err;
        const std::vector<std::string> requests = terminal->receivedRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requestBody(requests[0]), "pass=cfg-NewSecret-2&url=http://10.9.8.7:8888/TaskInterfaceEdit");
        const Report report(folder_.read("retry" + std::to_string(round) + ".csv"));
        EXPECT_EQ(report.records.size(), 3u);
        EXPECT_EQ(report.results.at(ip + " password"), "ok");
        EXPECT_EQ(report.results.at(other.ip() + " password"), "ok");
        EXPECT_EQ(report.results.at(ip + " task"), round == 1 ? "refused" : "ok");
        previous = next;
    }
    EXPECT_EQ(other.connections(), 1);
}

// A report cut off in the middle of a terminal under a name that is no
// .partial (copied off a full disk, or rows taken out): the settings the
// report covers that the terminal has no row of are sent, and only those.
TEST_F(ApplyRunTest, RetryOfAReportCutOffUnderAnotherNameSendsTheRest)
{
    Terminal done, cutOff;
    const std::string csv = "ip\n" + done.ip() + "\n" + cutOff.ip() + "\n";
    ASSERT_EQ(runInProcess(args(csv, {"--settings", "heartbeat,task,event"})).code, 0);
    // The cut-off terminal's task and event rows are not in the copy.
    std::string copy;
    std::istringstream lines(folder_.read("report.csv"));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(cutOff.ip() + ",") && line.find(",heartbeat,") == std::string::npos) continue;
        copy += line + "\n";
    }
    const std::string copied = folder_.write("copied.csv", copy);
    const int doneBefore = done.connections(), cutOffBefore = cutOff.connections();

    const RunResult retry = runInProcess({"apply", "--terminals", folder_.path("terminals.csv").string(), "--config",
                                          config_, "--retry-failed", copied, "--report",
                                          folder_.path("retry.csv").string()});
    EXPECT_EQ(retry.code, 0) << retry.err;
    EXPECT_NE(retry.out.find("1 terminals stop partway in " + copied), std::string::npos) << retry.out;
    EXPECT_EQ(done.connections(), doneBefore);
    EXPECT_EQ(cutOff.connections(), cutOffBefore + 2);  // task and event, not the defaults no row names
    const Report report(folder_.read("retry.csv"));
    EXPECT_EQ(report.records.size(), 6u);
    EXPECT_EQ(report.count("ok"), 6u);
}

TEST_F(ApplyRunTest, RetryNeedsTheListAndItsSite)
{
    Terminal terminal;
    const std::string header = "\xEF\xBB\xBFip,name,setting,result,message,answer,ms,time\r\n";
    const std::string elsewhere = folder_.write("elsewhere.csv", header + "10.1.2.3,,task,failed,x,,1,\r\n");
    const std::string empty = folder_.write("empty.csv", header);
    const std::string list = folder_.write("terminals.csv", "ip\n" + terminal.ip() + "\n");

    const RunResult noList = runInProcess({"apply", "--config", config_, "--retry-failed", empty});
    EXPECT_EQ(noList.code, 2);
    EXPECT_NE(noList.err.find("--retry-failed needs --terminals"), std::string::npos) << noList.err;

    const RunResult otherSite = runInProcess(
        {"apply", "--config", config_, "--terminals", list, "--retry-failed", elsewhere, "--report", report_});
    EXPECT_EQ(otherSite.code, 2);
    EXPECT_NE(otherSite.err.find("another site"), std::string::npos) << otherSite.err;
    EXPECT_EQ(terminal.connections(), 0);

    // A report of its header only: the whole list is sent everything.
    const RunResult fromHeader = runInProcess({"apply", "--config", config_, "--terminals", list, "--retry-failed",
                                               empty, "--report", report_, "--settings", "task,event"});
    EXPECT_EQ(fromHeader.code, 0) << fromHeader.err;
    EXPECT_NE(fromHeader.out.find("holds no rows"), std::string::npos) << fromHeader.out;
    EXPECT_EQ(terminal.connections(), 2);
}

// By default only settings with a URL go out; naming an empty one, or an
// empty password, needs --allow-empty.
TEST_F(ApplyRunTest, NothingBlankIsSentByDefault)
{
    ConfigValues values;
    values.emptyControls = {"heartEdit", "QRCodeCallbackEdit"};
    writeConfig(config_, values);
    Terminal terminal;
    const std::string csv = "ip\n" + terminal.ip() + "\n";

    const RunResult run = runInProcess(args(csv));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("note: not sending heartbeat, qrcode:"), std::string::npos) << run.err;
    const Report report(folder_.read("report.csv"));
    EXPECT_EQ(report.records.size(), 5u);
    EXPECT_EQ(report.results.count(terminal.ip() + " heartbeat"), 0u);

    const RunResult named = runInProcess(args(csv, {"--settings", "task,qrcode", "--force"}));
    EXPECT_EQ(named.code, 2);
    EXPECT_NE(named.err.find("no value for qrcode named in --settings"), std::string::npos) << named.err;

    const RunResult allowed = runInProcess(args(csv, {"--settings", "qrcode", "--force", "--allow-empty"}));
    EXPECT_EQ(allowed.code, 0) << allowed.err;
    const std::vector<std::string> requests = terminal.requests(6);
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requestBody(requests.back()), "pass=cfg-Secret-1&url=");

    ConfigValues noPassword;
    noPassword.pass = "";
    writeConfig(config_, noPassword);
    const RunResult emptyPassword = runInProcess(args(csv, {"--settings", "task", "--force"}));
    EXPECT_EQ(emptyPassword.code, 2);
    EXPECT_NE(emptyPassword.err.find("the password for " + terminal.ip()), std::string::npos) << emptyPassword.err;
    // A row with its own password needs none from config.ini.
    EXPECT_EQ(runInProcess(args("ip,password\n" + terminal.ip() + ",own\n", {"--settings", "task", "--force"})).code,
              0);
}

// A stored password this user cannot open only stops the terminals that need it.
TEST_F(ApplyRunTest, UnopenedConfigPasswordOnlyMattersToTerminalsThatNeedIt)
{
    std::string ini = folder_.read("config.ini");
    const std::size_t at = ini.find("密码=");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, ini.find('\n', at) - at, "密码=enc:sodium:AAAA");
    folder_.write("config.ini", ini);
    Terminal terminal;

    const RunResult ownPasswords = runInProcess(args("ip,password\n" + terminal.ip() + ",own\n", {"--settings", "task"}));
    EXPECT_EQ(ownPasswords.code, 0) << ownPasswords.err;
    const RunResult needsIt =
        runInProcess(args("ip,password\n" + terminal.ip() + ",own\n127.0.0.1,\n", {"--settings", "task", "--force"}));
    EXPECT_EQ(needsIt.code, 2);
    EXPECT_NE(needsIt.err.find("the stored password cannot be opened"), std::string::npos) << needsIt.err;
    EXPECT_NE(needsIt.err.find("127.0.0.1"), std::string::npos) << needsIt.err;
    EXPECT_EQ(terminal.connections(), 1);
}

// The dry run checks like a run and shows every request; nothing is sent or written.
TEST_F(ApplyRunTest, DryRunShowsTheRequestsAndSendsNothing)
{
    Terminal terminal;
    const RunResult run = runSite(
        args("ip,name,password\n" + terminal.ip() + ",Lobby,Row-Secret-3\n", {"--settings", "password,task", "--dry-run"}));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_FALSE(std::filesystem::exists(report_));
    EXPECT_FALSE(std::filesystem::exists(report_ + ".partial"));
    EXPECT_NE(run.out.find(terminal.ip() + " (Lobby): 2 settings\n  password\n    POST /setPassWord HTTP/1.0\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("    oldPass=***&newPass=***\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("    pass=***&url=http://10.9.8.7:8888/TaskInterfaceEdit\n"), std::string::npos) << run.out;
    for (const char* secret : {"Row-Secret-3", "cfg-NewSecret-2"}) EXPECT_EQ(run.out.find(secret), std::string::npos);

    const RunResult bad = runSite(args("ip\n" + terminal.ip() + "\n", {"--dry-run", "--interval", "0"}));
    EXPECT_EQ(bad.code, 2);
    // --verify's conditions are checked too, though nothing listens.
    const RunResult noHeartbeat =
        runSite(args("ip\n" + terminal.ip() + "\n", {"--settings", "task", "--dry-run", "--verify", "5"}));
    EXPECT_EQ(noHeartbeat.code, 2);
    EXPECT_NE(noHeartbeat.err.find("--verify needs the heartbeat setting"), std::string::npos) << noHeartbeat.err;
}

}  // namespace
}  // namespace cli::test
