// callbacksetup-cli apply against a handful of loopback terminals: where the
// values and passwords come from, the skip rule, the report, and the retry.

#include "CliTestSupport.h"

#include "device/DeviceRequest.h"
#include "fleet/Causes.h"
#include "text/Csv.h"

#include <boost/asio/error.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace cli::test {
namespace {

using testsupport::FakeTerminal;

std::vector<std::vector<std::string>> reportRecords(const std::string& bytes)
{
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::vector<std::string>> records;
    const text::CsvParse parse = text::parseCsv(bytes.substr(3));
    EXPECT_FALSE(parse.error);
    for (const text::CsvRecord& record : parse.records) records.push_back(record.fields);
    return records;
}

// The report's rows as "ip setting result".
std::vector<std::string> outcomes(const std::vector<std::vector<std::string>>& records)
{
    std::vector<std::string> rows;
    for (std::size_t i = 1; i < records.size(); ++i)
        rows.push_back(records[i][0] + " " + records[i][2] + " " + records[i][3]);
    return rows;
}

std::string firstLine(const std::string& body)
{
    return body.substr(0, body.find('&'));
}

class ApplyTest : public ::testing::Test {
protected:
    void SetUp() override { writeConfig(config_, ConfigValues{}); }

    RunResult apply(const std::string& csv, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"apply", "--terminals", folder_.write("terminals.csv", csv), "--config",
                                      config_, "--report", report_};
        args.insert(args.end(), extra.begin(), extra.end());
        return runInProcess(args);
    }

    TestFolder folder_;
    std::string config_ = folder_.path("config.ini").string();
    std::string report_ = folder_.path("report.csv").string();
};

// Passwords from the list or, where it has none, from config.ini, opened as
// the window opens them; URLs and switches from config.ini. No password
// appears in the output or the report.
TEST_F(ApplyTest, ValuesAndPasswordsFromListAndConfig)
{
    Terminal withPassword, withoutPassword;
    const std::string csv = "name,password,ip\r\n"
                            "Lobby,Row-Secret-3," + withPassword.ip() + "\r\n"
                            "\"Gate, east\",," + withoutPassword.ip() + "\r\n";
    const RunResult run = apply(csv, {"--settings", "photo,identify,task"});
    EXPECT_EQ(run.code, 0) << run.err;

    const std::vector<std::string> first = withPassword.requests(3);
    const std::vector<std::string> second = withoutPassword.requests(3);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    const std::string base = "http://10.9.8.7:8888/";
    EXPECT_EQ(requestBody(first[0]), "pass=Row-Secret-3&url=" + base + "TaskInterfaceEdit");
    EXPECT_EQ(requestBody(first[1]), "pass=Row-Secret-3&url=" + base + "ImgRegCallBackEdit&base64Enable=2");
    EXPECT_EQ(requestBody(first[2]),
              "pass=Row-Secret-3&callbackUrl=" + base + "IdentifyCallBackEdit&base64Enable=1");
    // config.ini holds it protected only; the run opened it.
    EXPECT_EQ(folder_.read("config.ini").find("cfg-Secret-1"), std::string::npos);
    EXPECT_EQ(firstLine(requestBody(second[0])), "pass=cfg-Secret-1");
    EXPECT_EQ(first[0].substr(0, first[0].find("\r\n")), "POST /setTaskInterfaceAddress HTTP/1.0");

    const std::string report = folder_.read("report.csv");
    const auto records = reportRecords(report);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0],
              (std::vector<std::string>{"ip", "name", "setting", "result", "message", "answer", "ms", "time",
                                        "cause", "value"}));
    EXPECT_EQ(records[4][7].size(), 19u) << records[4][7];
    EXPECT_EQ(records[4][1], "Gate, east");
    EXPECT_EQ(records[4][2], "task");
    EXPECT_EQ(records[4][3], "ok");
    EXPECT_EQ(records[4][4], "the terminal took the setting");
    EXPECT_EQ(records[4][8], "ok");
    // What was sent, the switch too; the password row's value is empty.
    EXPECT_EQ(records[4][9], base + "TaskInterfaceEdit");
    EXPECT_EQ(records[5][9], base + "ImgRegCallBackEdit base64=on");
    EXPECT_EQ(records[4][5], "{\"success\":true}");
    EXPECT_EQ(run.out.substr(run.out.find("2 terminals")),
              "2 terminals: 2 ok, 0 refused, 0 unconfirmed, 0 failed\nReport: " + report_ + "\n");
    EXPECT_FALSE(std::filesystem::exists(report_ + ".partial"));
    for (const char* secret : {"Row-Secret-3", "cfg-Secret-1", "cfg-NewSecret-2"}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << secret;
        EXPECT_EQ(report.find(secret), std::string::npos) << secret;
    }
}

// After no connection, only the first setting is tried; after an answer that
// is a failure, the next setting is still sent.
TEST_F(ApplyTest, DeadTerminalsCostOneAttempt)
{
    Terminal good, refusing("{\"success\":false}");
    Terminal broken({FakeTerminal::send("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")});
    const std::string nobody = nextLoopbackAddress();
    const std::string csv = "ip,name\n" + good.ip() + ",a\n" + nobody + ",b\n" + refusing.ip() + ",c\n" +
                            broken.ip() + ",d\n127.0.0.1/x,e\n" + good.ip() + ",again\n";
    const RunResult run = apply(csv, {"--settings", "heartbeat,task"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(outcomes(reportRecords(folder_.read("report.csv"))),
              (std::vector<std::string>{
                  good.ip() + " heartbeat ok", good.ip() + " task ok",
                  nobody + " heartbeat failed", nobody + " task skipped",
                  refusing.ip() + " heartbeat refused", refusing.ip() + " task refused",
                  broken.ip() + " heartbeat failed", broken.ip() + " task failed",
                  "127.0.0.1/x heartbeat failed", "127.0.0.1/x task skipped"}));
    EXPECT_EQ(good.connections(), 2);
    EXPECT_EQ(broken.connections(), 2);
    EXPECT_NE(run.err.find("warning: " + good.ip() + " is a duplicate"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(nobody + " (b) heartbeat failed: the connection was refused - check"), std::string::npos)
        << run.err;
    // The cause says it all: no detail in English words of the window's.
    EXPECT_NE(run.err.find("127.0.0.1/x (e) heartbeat failed: the address is invalid and nothing was sent - check the "
                           "IP address in the list\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("5 terminals: 1 ok, 1 refused, 0 unconfirmed, 3 failed\n"), std::string::npos)
        << run.out;
    // The rows that are not ok, grouped by cause whatever the setting.
    EXPECT_NE(run.out.find("\n2 requests refused:\n  2 × refused: the terminal refused the setting - check"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n4 requests failed:\n"), std::string::npos) << run.out;
    for (const char* cause : {"  1 × connect-refused: ", "  1 × invalid-address: ", "  2 × request-failed: "})
        EXPECT_NE(run.out.find(cause), std::string::npos) << cause << "\n" << run.out;
}

// The connects are tried all at once before the requests: five switched-off
// terminals cost one connect time-out even one terminal at a time, and each
// fails with the device client's own words for a connect that timed out.
TEST_F(ApplyTest, SwitchedOffTerminalsCostOneConnectTimeOutInAll)
{
    std::vector<std::unique_ptr<BlackHole>> dead;
    Terminal good;
    std::string csv = "ip\n";
    for (int i = 0; i < 5; ++i) {
        dead.push_back(std::make_unique<BlackHole>());
        if (!dead.back()->ready()) GTEST_SKIP() << "no loopback listener with a full accept queue here";
        csv += dead.back()->ip() + "\n";
    }
    csv += good.ip() + "\n";
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = apply(csv, {"--parallel", "1"});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.code, 1);
    EXPECT_LT(elapsed, std::chrono::milliseconds(3500));

    const auto records = reportRecords(folder_.read("report.csv"));
    const auto rows = outcomes(records);
    ASSERT_EQ(rows.size(), 6u * 7u);
    for (std::size_t terminal = 0; terminal < 5; ++terminal) {
        const std::size_t first = terminal * 7;
        EXPECT_EQ(rows[first], dead[terminal]->ip() + " heartbeat failed");
        EXPECT_EQ(records[1 + first][8], "connect-timeout");
        EXPECT_EQ(records[1 + first][4], fleet::causeText(fleet::Cause::ConnectTimeout, fleet::Language::English));
        EXPECT_GE(std::stoll(records[1 + first][6]), 1500) << "the row keeps the connect's time";
        for (std::size_t row = first + 1; row < first + 7; ++row)
            EXPECT_EQ(rows[row], dead[terminal]->ip() + " " + records[1 + row][2] + " skipped");
    }
    for (std::size_t row = 5 * 7; row < rows.size(); ++row) EXPECT_TRUE(rows[row].ends_with(" ok")) << rows[row];
    EXPECT_EQ(good.connections(), 7);
}

// Only the rows that were not ok are sent again, with the passwords of the
// list; the new report holds the whole site.
TEST_F(ApplyTest, RetrySendsOnlyWhatFailed)
{
    Terminal good;
    auto flaky = std::make_unique<Terminal>("{\"success\":false}");
    const std::string flakyIp = flaky->ip();
    const std::string csv = "ip,password\n" + good.ip() + ",Row-Secret-3\n" + flakyIp + ",Row-Secret-4\n";
    EXPECT_EQ(apply(csv, {"--settings", "event,password,qrcode", "--yes"}).code, 1);
    EXPECT_EQ(good.connections(), 3);
    flaky.reset();

    // The terminal refused everything; now it accepts.
    FakeTerminal::Options options;
    options.address = flakyIp;
    options.port = 8090;
    options.everyConnection = true;
    FakeTerminal fixed({FakeTerminal::send(httpAnswer("{\"success\":true}"))}, options);
    const std::vector<std::string> args{"apply", "--terminals", folder_.path("terminals.csv").string(),
                                        "--config", config_, "--retry-failed", report_,
                                        "--report", folder_.path("retry.csv").string()};
    const RunResult retry = runInProcess(args);
    EXPECT_EQ(retry.code, 0) << retry.err;
    EXPECT_EQ(good.connections(), 3);
    const std::vector<std::string> requests = fixed.receivedRequests(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requestBody(requests[0]), "oldPass=Row-Secret-4&newPass=cfg-NewSecret-2");
    EXPECT_EQ(firstLine(requestBody(requests[1])), "pass=cfg-NewSecret-2");
    const auto earlier = reportRecords(folder_.read("report.csv"));
    const auto records = reportRecords(folder_.read("retry.csv"));
    EXPECT_EQ(outcomes(records),
              (std::vector<std::string>{good.ip() + " password ok", good.ip() + " event ok", good.ip() + " qrcode ok",
                                        flakyIp + " password ok", flakyIp + " event ok", flakyIp + " qrcode ok"}));
    // The rows that were ok are carried as they were, their time too.
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(records[i], earlier[i]);
}

TEST_F(ApplyTest, RetryAfterPasswordAcceptedUsesTheNewPassword)
{
    Terminal terminal;
    folder_.write("first.csv",
                  "\xEF\xBB\xBFip,name,setting,result,message,answer,ms\r\n" + terminal.ip() +
                      ",,password,ok,,,1\r\n" + terminal.ip() + ",,heartbeat,failed,x,,1\r\n");
    const RunResult retry =
        runInProcess({"apply", "--config", config_, "--terminals", folder_.write("list.csv", "ip\n" + terminal.ip()),
                      "--retry-failed", folder_.path("first.csv").string(), "--report", report_});
    EXPECT_EQ(retry.code, 0) << retry.err;
    const std::vector<std::string> requests = terminal.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find(' ', 5)), "POST /setDeviceHeartBeat");
    EXPECT_EQ(firstLine(requestBody(requests[0])), "pass=cfg-NewSecret-2");
}

TEST_F(ApplyTest, GbkListNamesReachTheReportAsUtf8)
{
    Terminal terminal;
    // "大厅" in GBK, as Excel saves CSV on a Chinese Windows.
    const RunResult run = apply("ip,name\r\n" + terminal.ip() + ",\xB4\xF3\xCC\xFC\r\n", {"--settings", "task"});
    EXPECT_EQ(run.code, 0) << run.err;
    const auto records = reportRecords(folder_.read("report.csv"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][1], "大厅");
    EXPECT_NE(run.out.find(terminal.ip() + " (大厅): ok"), std::string::npos) << run.out;
}

TEST_F(ApplyTest, ForceReplacesAnExistingReport)
{
    Terminal terminal;
    folder_.write("report.csv", "an older report");
    const RunResult run = apply("ip\n" + terminal.ip() + "\n", {"--settings", "task", "--force"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(outcomes(reportRecords(folder_.read("report.csv"))),
              std::vector<std::string>{terminal.ip() + " task ok"});
}

// On a console the progress is one line drawn again and again; failures
// still go to standard error one line each, and the summary follows on
// lines of its own.
TEST_F(ApplyTest, ConsoleProgressIsOneRedrawnLine)
{
    Terminal good;
    const std::string nobody = nextLoopbackAddress();
    const std::vector<std::string> args{"apply", "--terminals",
                                        folder_.write("terminals.csv", "ip\n" + good.ip() + "\n" + nobody + "\n"),
                                        "--config", config_, "--report", report_, "--settings", "task", "--parallel", "1"};
    const RunResult run = runInProcess(args, "", true);
    EXPECT_EQ(run.code, 1);
    // Either may end first: the unreachable one needs no request, but the
    // connects are tried at once.
    EXPECT_TRUE(run.out.find("\r1/2 terminals done, 0 ok, 1 not ok, ") != std::string::npos ||
                run.out.find("\r1/2 terminals done, 1 ok, 0 not ok, ") != std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\r2/2 terminals done, 1 ok, 1 not ok, "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("[1/2]"), std::string::npos) << run.out;
    // Beside the cause the system's own words, not the window's "Socket Error # 10061".
    const std::string systemWords =
        fleet::failureDetail(device::connectFailure(boost::asio::error::connection_refused, false));
    EXPECT_EQ(systemWords.find("10061"), std::string::npos);
    const std::string refused = "the connection was refused - check that the IP address is the terminal's and that "
                                "its configuration service (port 8090) is on (" + systemWords + ")";
    EXPECT_NE(run.out.find("\n2 terminals: 1 ok, 0 refused, 0 unconfirmed, 1 failed\n1 request failed:\n"
                           "  1 × connect-refused: " + refused + "\nReport: "),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, nobody + " task failed: " + refused + "\n");
}

}  // namespace
}  // namespace cli::test
