// callbacksetup-cli apply --retry-failed keeps the evidence of the earlier
// report: an arrival row stays with the heartbeat it checked, a callback that
// did not come is retried by sending the heartbeat again, and a setting whose
// value changed in config.ini is never sent to only some terminals. Through
// the real program, as the faults were found.

#include "CliTestSupport.h"

#include "text/Csv.h"
#include "testsupport/HeartbeatTerminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace cli::test {
namespace {

constexpr const char* kEvidenceHeader = "\xEF\xBB\xBFip,name,setting,result,message,answer,ms,time,cause,value\r\n";

struct Cells {
    std::string result, message, cause, value, time;
};

// The report as "ip setting" -> its cells.
std::map<std::string, Cells> evidenceRows(const std::string& bytes)
{
    const text::CsvParse parse = text::parseCsv(bytes.substr(3));
    EXPECT_FALSE(parse.error);
    std::map<std::string, Cells> rows;
    for (std::size_t i = 1; i < parse.records.size(); ++i) {
        const auto& f = parse.records[i].fields;
        rows[f[0] + " " + f[2]] = {f[3], f[4], f[8], f[9], f[7]};
    }
    return rows;
}

std::unique_ptr<testsupport::HeartbeatTerminal> evidenceHeartbeatTerminal()
{
    for (int attempt = 0;; ++attempt) {
        try {
            return std::make_unique<testsupport::HeartbeatTerminal>(nextLoopbackAddress(), 8090);
        } catch (const std::exception&) {
            if (attempt == 20) throw;
        }
    }
}

class ApplyRetryEvidenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigValues values;
        values.urlBase = urlBase_;
        writeConfig(config_, values);
    }

    std::string heartbeatValue() const { return urlBase_ + "heartEdit interval=1"; }

    RunResult apply(const std::vector<std::string>& ips, std::vector<std::string> extra)
    {
        std::string csv = "ip\n";
        for (const std::string& ip : ips) csv += ip + "\n";
        std::vector<std::string> args{"apply",    "--terminals", folder_.write("terminals.csv", csv),
                                      "--config", config_,       "--interval",
                                      "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(args);
    }

    TestFolder folder_;
    std::string config_ = folder_.path("config.ini").string();
    std::string urlBase_ = "http://127.0.0.1:" + std::to_string(testsupport::unusedLoopbackPort()) + "/";
};

// The heartbeat was ok and its callback came; only the task was refused. The
// retry sends the task alone and keeps the arrival row, with or without a
// check of its own.
TEST_F(ApplyRetryEvidenceTest, AnArrivalStaysWhileItsHeartbeatIsNotSentAgain)
{
    const auto terminal = evidenceHeartbeatTerminal();
    const std::string first = folder_.path("first.csv").string();
    const RunResult run =
        apply({terminal->address()}, {"--settings", "heartbeat,task", "--verify", "10", "--report", first});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // As if the terminal had refused the task.
    std::string earlier = folder_.read("first.csv");
    const std::size_t task = earlier.find(",task,ok,");
    ASSERT_NE(task, std::string::npos) << earlier;
    earlier.replace(task, 9, ",task,refused,");
    folder_.write("first.csv", earlier);
    const auto before = evidenceRows(earlier);
    const int requestsBefore = terminal->fake().connections();

    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "--verify" : "no check");
        const std::string report = folder_.path(verify ? "checked.csv" : "unchecked.csv").string();
        std::vector<std::string> extra{"--settings", "heartbeat,task", "--retry-failed", first, "--report", report};
        if (verify) extra.insert(extra.end(), {"--verify", "3"});
        const RunResult retry = apply({terminal->address()}, extra);
        EXPECT_EQ(retry.code, 0) << retry.out << retry.err;
        const auto rows = evidenceRows(folder_.read(verify ? "checked.csv" : "unchecked.csv"));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows.at(terminal->address() + " task").result, "ok");
        const Cells& arrival = rows.at(terminal->address() + " arrival");
        EXPECT_EQ(arrival.result, "ok");
        EXPECT_EQ(arrival.cause, "arrived");
        EXPECT_EQ(arrival.time, before.at(terminal->address() + " arrival").time) << "not carried as it was";
        EXPECT_EQ(rows.at(terminal->address() + " heartbeat").value, heartbeatValue());
    }
    // Only the task went out, once per retry.
    EXPECT_EQ(terminal->fake().connections(), requestsBefore + 2);
}

// A report whose only row that is not ok is an arrival: without a check the
// retry says it cannot clear it; with one it sends the heartbeat again and
// checks that its callback comes.
TEST_F(ApplyRetryEvidenceTest, AMissingCallbackIsRetriedBySendingTheHeartbeatAgain)
{
    const auto terminal = evidenceHeartbeatTerminal();
    const std::string ip = terminal->address();
    const std::string first = folder_.write(
        "first.csv", std::string(kEvidenceHeader) + ip + ",,heartbeat,ok,,,5,2026-12-01 10:00:00,ok," + heartbeatValue() +
                         "\r\n" + ip + ",,task,ok,,,5,2026-12-01 10:00:00,ok," + urlBase_ + "TaskInterfaceEdit\r\n" +
                         ip + ",,arrival,failed,no callback,,0,2026-12-01 10:00:20,no-callback,\r\n");

    const RunResult unchecked = apply(
        {ip}, {"--settings", "heartbeat,task", "--retry-failed", first, "--report", folder_.path("a.csv").string()});
    EXPECT_EQ(unchecked.code, 1) << unchecked.out << unchecked.err;
    EXPECT_NE(unchecked.err.find("1 arrival rows of " + first + " are not ok and are kept"), std::string::npos)
        << unchecked.out << unchecked.err;
    EXPECT_EQ(terminal->fake().connections(), 0);
    EXPECT_EQ(evidenceRows(folder_.read("a.csv")).at(ip + " arrival").result, "failed");

    const RunResult checked = apply({ip}, {"--settings", "heartbeat,task", "--retry-failed", first, "--report",
                                           folder_.path("b.csv").string(), "--verify", "10"});
    EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
    const std::vector<std::string> requests = terminal->fake().receivedRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find(' ', 5)), "POST /setDeviceHeartBeat");
    const auto rows = evidenceRows(folder_.read("b.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(ip + " arrival").cause, "arrived");
    EXPECT_NE(rows.at(ip + " heartbeat").time, "2026-12-01 10:00:00");
    EXPECT_EQ(rows.at(ip + " task").time, "2026-12-01 10:00:00");
}

// config.ini's heartbeat URL changed since the report: a retry would send the
// new URL to the terminal that failed while the other keeps the old one. It
// stops before sending unless told to send the new URL to every terminal.
TEST_F(ApplyRetryEvidenceTest, AChangedValueGoesToEveryTerminalOrToNone)
{
    Terminal took, failed;
    const std::string old = "http://127.0.0.1:9/old-heart interval=1";
    const std::string first = folder_.write(
        "first.csv", std::string(kEvidenceHeader) + took.ip() + ",,heartbeat,ok,,,5,2026-12-01 10:00:00,ok," + old + "\r\n" +
                         failed.ip() + ",,heartbeat,failed,x,,5,2026-12-01 10:00:00,connect-timeout," + old +
                         "\r\n");
    const std::string report = folder_.path("retry.csv").string();

    const RunResult refused =
        apply({took.ip(), failed.ip()}, {"--settings", "heartbeat", "--retry-failed", first, "--report", report});
    EXPECT_EQ(refused.code, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("heartbeat in " + config_ + " is now \"" + heartbeatValue() + "\"; 1 ok rows of " +
                               first + " hold \"" + old + "\""),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--resend-changed"), std::string::npos) << refused.err;
    EXPECT_EQ(took.connections() + failed.connections(), 0);
    EXPECT_FALSE(std::filesystem::exists(report));

    const RunResult resent = apply({took.ip(), failed.ip()}, {"--settings", "heartbeat", "--retry-failed", first,
                                                             "--report", report, "--resend-changed"});
    EXPECT_EQ(resent.code, 0) << resent.out << resent.err;
    EXPECT_EQ(took.connections(), 1);
    EXPECT_EQ(failed.connections(), 1);
    const auto rows = evidenceRows(folder_.read("retry.csv"));
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [key, cells] : rows) {
        EXPECT_EQ(cells.result, "ok") << key;
        EXPECT_EQ(cells.value, heartbeatValue()) << key;
    }
}

}  // namespace
}  // namespace cli::test
