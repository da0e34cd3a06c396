// The report: its columns and byte order mark, reading it back, and the
// choice of what a retry sends again.

#include "fleet/Report.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

ReportRow row(std::string ip, std::string setting, RowResult result, std::string name = "")
{
    ReportRow made;
    made.ip = std::move(ip);
    made.name = std::move(name);
    made.setting = std::move(setting);
    made.result = result;
    return made;
}

TEST(ReportTest, BomHeaderAndRowsReadBack)
{
    ReportRow failed = row("127.0.0.9", "heartbeat", RowResult::Failed, "大厅, east");
    failed.message = "Socket Error # 10061\r\nConnection refused.\n连接失败,请确认设备是否在同一网络内";
    failed.ms = 3;
    ReportRow ok = row("127.0.0.9", "task", RowResult::Ok, "大厅, east");
    ok.message = "任务回调地址设置成功";
    ok.answer = "{\"success\":true,\n\"msg\":\"ok\"}";
    ok.ms = 12;
    const std::string csv = reportCsv({TerminalOutcome{{"127.0.0.9", "大厅, east", std::nullopt, 2}, {failed, ok}}});

    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(csv.substr(3, csv.find("\r\n") - 3), "ip,name,setting,result,message,answer,ms");

    const ReportParse parse = parseReport(csv.substr(3));
    ASSERT_FALSE(parse.error);
    ASSERT_EQ(parse.rows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const ReportRow& expected = i == 0 ? failed : ok;
        EXPECT_EQ(parse.rows[i].ip, expected.ip);
        EXPECT_EQ(parse.rows[i].name, expected.name);
        EXPECT_EQ(parse.rows[i].setting, expected.setting);
        EXPECT_EQ(parse.rows[i].result, expected.result);
        EXPECT_EQ(parse.rows[i].message, expected.message);
        EXPECT_EQ(parse.rows[i].answer, expected.answer);
        EXPECT_EQ(parse.rows[i].ms, expected.ms);
    }
}

TEST(ReportTest, DefaultNameCarriesTheLocalTime)
{
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 7;
    time.tm_sec = 3;
    EXPECT_EQ(defaultReportName(time), "callbacksetup-report-20261205-090703.csv");
}

TEST(ReportTest, NotAReport)
{
    for (const char* text : {"", "ip,name\n1,2\n", "ip,setting,result\n1,task,great\n"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parseReport(text).error);
    }
}

TEST(RetryTest, OnlyRowsNotOkAreSentAgain)
{
    const std::vector<ReportRow> report{
        row("127.0.0.2", "heartbeat", RowResult::Ok),
        row("127.0.0.2", "task", RowResult::Ok),
        row("127.0.0.3", "heartbeat", RowResult::Failed, "old name"),
        row("127.0.0.3", "task", RowResult::Skipped, "old name"),
        row("127.0.0.4", "identify", RowResult::Refused),
        row("127.0.0.4", "heartbeat", RowResult::Skipped),
        row("127.0.0.4", "arrival", RowResult::Failed),  // not one of the nine: left out
    };
    const std::vector<Terminal> terminals{{"127.0.0.4", "Gate", std::string("row-pass"), 3}};
    const std::vector<TerminalJob> jobs = retryJobs(report, terminals, nullptr);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].terminal.ip, "127.0.0.3");
    EXPECT_EQ(jobs[0].terminal.name, "old name");
    EXPECT_FALSE(jobs[0].terminal.password);
    EXPECT_EQ(joinNames(jobs[0].settings), "heartbeat, task");
    EXPECT_EQ(jobs[1].terminal.name, "Gate");
    EXPECT_EQ(jobs[1].terminal.password, "row-pass");
    EXPECT_EQ(joinNames(jobs[1].settings), "heartbeat, identify");

    const SettingList only = parseSettingList("task,identify").settings;
    const std::vector<TerminalJob> some = retryJobs(report, terminals, &only);
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(joinNames(some[0].settings), "task");
    EXPECT_EQ(joinNames(some[1].settings), "identify");
}

// A terminal that took the new password in the first run has it now: its
// retried settings must carry it.
TEST(RetryTest, AcceptedPasswordChangeCarriesOver)
{
    const std::vector<ReportRow> report{
        row("127.0.0.2", "password", RowResult::Ok),
        row("127.0.0.2", "heartbeat", RowResult::Failed),
        row("127.0.0.3", "password", RowResult::Refused),
        row("127.0.0.3", "heartbeat", RowResult::Skipped),
    };
    const std::vector<TerminalJob> jobs = retryJobs(report, {}, nullptr);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].passwordChanged);
    EXPECT_EQ(joinNames(jobs[0].settings), "heartbeat");
    EXPECT_FALSE(jobs[1].passwordChanged);
    EXPECT_EQ(joinNames(jobs[1].settings), "password, heartbeat");
}

}  // namespace
}  // namespace fleet
