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
    ok.time = "2026-12-05 09:07:03";
    // Read back as written, though the file disarms it for a spreadsheet.
    ok.name = failed.name = "=大厅, east";
    const std::string csv = reportCsv({TerminalOutcome{{"127.0.0.9", "=大厅, east", std::nullopt, 2}, {failed, ok}, true}});

    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(csv.substr(3, csv.find("\r\n") - 3), "ip,name,setting,result,message,answer,ms,time");
    EXPECT_NE(csv.find(",\"'=大厅, east\","), std::string::npos) << csv;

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
        EXPECT_EQ(parse.rows[i].time, expected.time);
    }
}

// Rows arrive as terminals finish; the report shows them as the list has them.
TEST(ReportTest, RowsInTheSiteOrder)
{
    const std::vector<ReportRow> rows{
        row("127.0.0.9", "arrival", RowResult::Ok),  row("127.0.0.3", "task", RowResult::Ok),
        row("127.0.0.9", "task", RowResult::Ok),     row("127.0.0.7", "task", RowResult::Ok),
        row("127.0.0.3", "password", RowResult::Ok), row("127.0.0.9", "heartbeat", RowResult::Ok),
    };
    const std::vector<Terminal> terminals{{"127.0.0.9", "", std::nullopt, 1}, {"127.0.0.3", "", std::nullopt, 2}};
    std::vector<std::string> order;
    for (const ReportRow& each : inSiteOrder(rows, terminals)) order.push_back(each.ip + " " + each.setting);
    EXPECT_EQ(order, (std::vector<std::string>{"127.0.0.9 heartbeat", "127.0.0.9 task", "127.0.0.9 arrival",
                                               "127.0.0.3 password", "127.0.0.3 task", "127.0.0.7 task"}));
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

Terminal listed(std::string ip, std::optional<std::string> password = std::nullopt, std::string name = "")
{
    return Terminal{std::move(ip), std::move(name), std::move(password), 0};
}

const SettingList kAllNine = parseSettingList("password,all").settings;

TEST(RetryTest, OnlyRowsNotOkAreSentAgainAndTheRestIsCarried)
{
    const std::vector<ReportRow> report{
        row("127.0.0.2", "heartbeat", RowResult::Ok),
        row("127.0.0.2", "task", RowResult::Ok),
        row("127.0.0.3", "heartbeat", RowResult::Failed, "old name"),
        row("127.0.0.3", "task", RowResult::Unconfirmed, "old name"),
        row("127.0.0.4", "identify", RowResult::Refused),
        row("127.0.0.4", "heartbeat", RowResult::Skipped),
        row("127.0.0.4", "arrival", RowResult::Failed),  // replaced by the new run's check
        row("127.0.0.9", "task", RowResult::Failed),     // not listed: kept as it was
    };
    const std::vector<Terminal> terminals{listed("127.0.0.2"), listed("127.0.0.3"),
                                          listed("127.0.0.4", "row-pass", "Gate")};
    const RetryPlan plan = planRetry(report, terminals, kAllNine, defaultSettings());
    EXPECT_FALSE(plan.anotherSite);
    EXPECT_EQ(plan.unlistedTerminals, 1u);
    EXPECT_EQ(plan.unreportedTerminals, 0u);
    ASSERT_EQ(plan.jobs.size(), 2u);
    EXPECT_EQ(plan.jobs[0].terminal.ip, "127.0.0.3");
    EXPECT_EQ(joinNames(plan.jobs[0].settings), "heartbeat, task");
    EXPECT_EQ(plan.jobs[1].terminal.password, "row-pass");
    EXPECT_EQ(joinNames(plan.jobs[1].settings), "heartbeat, identify");
    ASSERT_EQ(plan.carried.size(), 3u);
    EXPECT_EQ(plan.carried[0].setting, "heartbeat");
    EXPECT_EQ(plan.carried[1].setting, "task");
    EXPECT_EQ(plan.carried[2].ip, "127.0.0.9");

    // Kept to some settings: the others' rows stay as they were.
    const RetryPlan some = planRetry(report, terminals, parseSettingList("task,identify").settings, {});
    ASSERT_EQ(some.jobs.size(), 2u);
    EXPECT_EQ(joinNames(some.jobs[0].settings), "task");
    EXPECT_EQ(joinNames(some.jobs[1].settings), "identify");
    EXPECT_EQ(some.carried.size(), 5u);
}

TEST(RetryTest, ListedTerminalsWithoutRowsGetEverythingAndAnotherSiteIsNoticed)
{
    const std::vector<Terminal> terminals{listed("127.0.0.2"), listed("127.0.0.3")};
    const RetryPlan fromHeader = planRetry({}, terminals, kAllNine, parseSettingList("heartbeat,task").settings);
    EXPECT_FALSE(fromHeader.anotherSite);
    EXPECT_EQ(fromHeader.unreportedTerminals, 2u);
    ASSERT_EQ(fromHeader.jobs.size(), 2u);
    EXPECT_EQ(joinNames(fromHeader.jobs[1].settings), "heartbeat, task");

    const RetryPlan partly = planRetry({row("127.0.0.2", "task", RowResult::Ok)}, terminals, kAllNine,
                                       parseSettingList("heartbeat,task").settings);
    ASSERT_EQ(partly.jobs.size(), 1u);
    EXPECT_EQ(partly.jobs[0].terminal.ip, "127.0.0.3");
    EXPECT_EQ(partly.unreportedTerminals, 1u);

    const RetryPlan other = planRetry({row("10.1.1.1", "task", RowResult::Failed)}, terminals, kAllNine, {});
    EXPECT_TRUE(other.anotherSite);
    EXPECT_TRUE(other.jobs.empty());
}

// A terminal that took the new password in an earlier run has it now: its
// retried settings must carry it, in this retry and every later one.
TEST(RetryTest, AcceptedPasswordChangeCarriesOver)
{
    const std::vector<ReportRow> report{
        row("127.0.0.2", "password", RowResult::Ok),
        row("127.0.0.2", "heartbeat", RowResult::Failed),
        row("127.0.0.3", "password", RowResult::Refused),
        row("127.0.0.3", "heartbeat", RowResult::Skipped),
    };
    const std::vector<Terminal> terminals{listed("127.0.0.2"), listed("127.0.0.3")};
    const RetryPlan plan = planRetry(report, terminals, kAllNine, {});
    ASSERT_EQ(plan.jobs.size(), 2u);
    EXPECT_TRUE(plan.jobs[0].passwordChanged);
    EXPECT_EQ(joinNames(plan.jobs[0].settings), "heartbeat");
    EXPECT_FALSE(plan.jobs[1].passwordChanged);
    EXPECT_EQ(joinNames(plan.jobs[1].settings), "password, heartbeat");
    // The accepted password row is carried into the new report.
    ASSERT_EQ(plan.carried.size(), 1u);
    EXPECT_EQ(plan.carried[0].setting, "password");
}

}  // namespace
}  // namespace fleet
