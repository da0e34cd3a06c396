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
    setCause(failed, Cause::ConnectRefused, Language::Chinese, "Connection refused.\nsecond line");
    failed.value = "http://10.0.0.1:8080/heart interval=10";
    failed.ms = 3;
    ReportRow ok = row("127.0.0.9", "task", RowResult::Ok, "大厅, east");
    setCause(ok, Cause::Ok, Language::English);
    ok.value = "=HYPERLINK(\"http://x\")";
    ok.answer = "{\"success\":true,\n\"msg\":\"ok\"}";
    ok.ms = 12;
    ok.time = "2026-12-05 09:07:03";
    // Read back as written, though the file disarms it for a spreadsheet.
    ok.name = failed.name = "=大厅, east";
    const std::string csv = reportCsv({TerminalOutcome{{"127.0.0.9", "=大厅, east", std::nullopt, 2}, {failed, ok}, true}});

    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(csv.substr(3, csv.find("\r\n") - 3), "ip,name,setting,result,message,answer,ms,time,cause,value");
    EXPECT_NE(csv.find(",connect-refused,http://10.0.0.1:8080/heart interval=10\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"'=大厅, east\","), std::string::npos) << csv;

    const ReportParse parse = parseReport(csv.substr(3));
    ASSERT_FALSE(parse.error);
    ASSERT_EQ(parse.rows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const ReportRow& expected = i == 0 ? failed : ok;
        EXPECT_EQ(parse.rows[i].ip, expected.ip);
        EXPECT_EQ(parse.rows[i].name, expected.name);
        EXPECT_EQ(parse.rows[i].setting, expected.setting);
        EXPECT_EQ(parse.rows[i].value, expected.value);
        EXPECT_EQ(parse.rows[i].result, expected.result);
        EXPECT_EQ(parse.rows[i].cause, expected.cause);
        EXPECT_EQ(parse.rows[i].message, expected.message);
        EXPECT_EQ(parse.rows[i].answer, expected.answer);
        EXPECT_EQ(parse.rows[i].ms, expected.ms);
        EXPECT_EQ(parse.rows[i].time, expected.time);
    }
}

// Reports written before the cause column, or by a version that knows
// causes this one does not, still read: the cause follows from the result.
TEST(ReportTest, ACauseMissingOrUnknownFollowsFromTheResult)
{
    const std::string csv = "ip,setting,result,message\n"
                            "127.0.0.2,heartbeat,ok,心跳回调地址设置成功\n"
                            "127.0.0.2,arrival,ok,first callback 10:00:00.000 /heart\n"
                            "127.0.0.2,task,refused,任务回调地址设置失败: 密码错误\n"
                            "127.0.0.2,photo,unconfirmed,x\n"
                            "127.0.0.2,event,failed,Connect timed out.\n"
                            "127.0.0.2,arrival,failed,no callback within 3 s\n"
                            "127.0.0.2,qrcode,skipped,not sent: interrupted\n";
    const std::vector<Cause> expected{Cause::Ok,     Cause::Arrived,    Cause::Refused, Cause::Unconfirmed,
                                      Cause::Failed, Cause::NoCallback, Cause::NotSent};
    const ReportParse parse = parseReport(csv);
    ASSERT_FALSE(parse.error);
    ASSERT_EQ(parse.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parse.rows[i].cause, expected[i]) << i;
        EXPECT_TRUE(parse.rows[i].value.empty());
    }

    const ReportParse coded = parseReport("ip,setting,result,cause\n127.0.0.2,task,failed,connect-timeout\n"
                                          "127.0.0.2,photo,failed,a-cause-of-tomorrow\n");
    ASSERT_EQ(coded.rows.size(), 2u);
    EXPECT_EQ(coded.rows[0].cause, Cause::ConnectTimeout);
    EXPECT_EQ(coded.rows[1].cause, Cause::Failed);
}

// The answer cell holds 4 KiB at most; a longer answer is cut at the start of
// a character and says how much of what was read was left out, and that
// there was more when the read stopped at its limit.
TEST(ReportTest, AnswerCellIsCutAtFourKibibytesWithATruthfulMark)
{
    const std::string chinese = "设";  // three bytes
    const std::string notRead = "longer than 64 KiB, not read to its end]";
    const struct {
        const char* what;
        std::string answer;
        AnswerRead read;
        std::string cell;
    } cases[] = {
        {"short", "{\"success\":true}", AnswerRead::Whole, "{\"success\":true}"},
        {"one byte under the limit", std::string(4095, 'a'), AnswerRead::Whole, std::string(4095, 'a')},
        {"exactly the limit", std::string(4096, 'a'), AnswerRead::Whole, std::string(4096, 'a')},
        {"one byte over", std::string(4097, 'a'), AnswerRead::Whole, std::string(4096, 'a') + "…[+1 B]"},
        {"a character across the limit", std::string(4095, 'a') + chinese + "bc", AnswerRead::Whole,
         std::string(4095, 'a') + "…[+5 B]"},
        {"all that is read", std::string(65536, 'b'), AnswerRead::Whole, std::string(4096, 'b') + "…[+61440 B]"},
        {"read stopped at the limit", std::string(65536, 'b'), AnswerRead::StoppedAtLimit,
         std::string(4096, 'b') + "…[+61440 B; " + notRead},
        {"read stopped, a character cut off before", std::string(65534, 'b'), AnswerRead::StoppedAtLimit,
         std::string(4096, 'b') + "…[+61438 B; " + notRead},
        {"read stopped, nothing of it left out", "{\"success\":true", AnswerRead::StoppedAtLimit,
         "{\"success\":true…[" + notRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cell = reportAnswer(c.answer, c.read);
        EXPECT_EQ(cell, c.cell);
        // The report writes the row's answer as it stands and reads it back
        // the same, a retry's carried rows included: never cut twice.
        ReportRow written = row("127.0.0.2", "task", RowResult::Ok);
        written.answer = cell;
        for (int generation = 0; generation < 2; ++generation) {
            const ReportParse parse = parseReport(reportCsv(std::vector<ReportRow>{written}).substr(3));
            ASSERT_EQ(parse.rows.size(), 1u);
            EXPECT_EQ(parse.rows[0].answer, c.cell) << generation;
            written = parse.rows[0];
        }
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
    const RetryPlan plan = planRetry(report, terminals, {kAllNine, defaultSettings()});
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
    const RetryPlan some = planRetry(report, terminals, {parseSettingList("task,identify").settings, {}});
    ASSERT_EQ(some.jobs.size(), 2u);
    EXPECT_EQ(joinNames(some.jobs[0].settings), "task");
    EXPECT_EQ(joinNames(some.jobs[1].settings), "identify");
    // The arrival row stays too: its heartbeat is not sent again.
    EXPECT_EQ(some.carried.size(), 6u);
}

TEST(RetryTest, ListedTerminalsWithoutRowsGetEverythingAndAnotherSiteIsNoticed)
{
    const std::vector<Terminal> terminals{listed("127.0.0.2"), listed("127.0.0.3")};
    const RetryPlan fromHeader = planRetry({}, terminals, {kAllNine, parseSettingList("heartbeat,task").settings});
    EXPECT_FALSE(fromHeader.anotherSite);
    EXPECT_EQ(fromHeader.unreportedTerminals, 2u);
    ASSERT_EQ(fromHeader.jobs.size(), 2u);
    EXPECT_EQ(joinNames(fromHeader.jobs[1].settings), "heartbeat, task");

    const RetryPlan partly = planRetry({row("127.0.0.2", "task", RowResult::Ok)}, terminals,
                                       {kAllNine, parseSettingList("heartbeat,task").settings});
    ASSERT_EQ(partly.jobs.size(), 1u);
    EXPECT_EQ(partly.jobs[0].terminal.ip, "127.0.0.3");
    EXPECT_EQ(partly.unreportedTerminals, 1u);

    const RetryPlan other = planRetry({row("10.1.1.1", "task", RowResult::Failed)}, terminals, {kAllNine, {}});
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
    const RetryPlan plan = planRetry(report, terminals, {kAllNine, {}});
    ASSERT_EQ(plan.jobs.size(), 2u);
    EXPECT_TRUE(plan.jobs[0].passwordChanged);
    EXPECT_EQ(joinNames(plan.jobs[0].settings), "heartbeat");
    EXPECT_FALSE(plan.jobs[1].passwordChanged);
    EXPECT_EQ(joinNames(plan.jobs[1].settings), "password, heartbeat");
    // The accepted password row is carried into the new report.
    ASSERT_EQ(plan.carried.size(), 1u);
    EXPECT_EQ(plan.carried[0].setting, "password");
}

// An arrival row belongs to the heartbeat it checked: it stays while that
// heartbeat stays, and a callback that did not come is retried by sending
// the heartbeat again, when the retry checks arrivals.
TEST(RetryTest, ArrivalRowsGoAndComeWithTheirHeartbeat)
{
    const std::vector<ReportRow> report{
        // The task was refused, the heartbeat took and its callback came.
        row("127.0.0.2", "heartbeat", RowResult::Ok),
        row("127.0.0.2", "task", RowResult::Refused),
        row("127.0.0.2", "arrival", RowResult::Ok),
        // Only the callback failed.
        row("127.0.0.3", "heartbeat", RowResult::Ok),
        row("127.0.0.3", "task", RowResult::Ok),
        row("127.0.0.3", "arrival", RowResult::Failed),
    };
    const std::vector<Terminal> terminals{listed("127.0.0.2"), listed("127.0.0.3")};
    const auto carried = [](const RetryPlan& plan) {
        std::vector<std::string> names;
        for (const ReportRow& each : plan.carried) names.push_back(each.ip.substr(8) + " " + each.setting);
        return names;
    };
    const auto jobs = [](const RetryPlan& plan) {
        std::vector<std::string> names;
        for (const TerminalJob& job : plan.jobs) names.push_back(job.terminal.ip.substr(8) + " " + joinNames(job.settings));
        return names;
    };

    const RetryPlan checking = planRetry(report, terminals, {kAllNine, {}, true});
    EXPECT_EQ(jobs(checking), (std::vector<std::string>{"2 task", "3 heartbeat"}));
    EXPECT_EQ(carried(checking), (std::vector<std::string>{"2 heartbeat", "2 arrival", "3 task"}));

    // Without a check of its own the retry cannot clear a missing callback: the row stays.
    const RetryPlan unchecked = planRetry(report, terminals, {kAllNine, {}, false});
    EXPECT_EQ(jobs(unchecked), (std::vector<std::string>{"2 task"}));
    EXPECT_EQ(carried(unchecked),
              (std::vector<std::string>{"2 heartbeat", "2 arrival", "3 heartbeat", "3 task", "3 arrival"}));

    // A heartbeat sent to every terminal takes every arrival row with it.
    const RetryPlan everywhere =
        planRetry(report, terminals, {kAllNine, {}, true, parseSettingList("heartbeat").settings});
    EXPECT_EQ(jobs(everywhere), (std::vector<std::string>{"2 heartbeat, task", "3 heartbeat"}));
    EXPECT_EQ(carried(everywhere), (std::vector<std::string>{"3 task"}));
}

TEST(RetryTest, ChangedValuesAreThoseOfOkRowsThatDifferFromTheFields)
{
    FieldMap fields;
    fields.setText("heartEdit", "http://new/heart");
    fields.setText(commands::intervalControl, "10");
    fields.setText("TaskInterfaceEdit", "http://same/task");
    fields.setText("ImgRegCallBackEdit", "http://same/photo");
    fields.setChecked("ImgBase64Enable", false);
    const auto valued = [](std::string ip, std::string setting, RowResult result, std::string value) {
        ReportRow made = row(std::move(ip), std::move(setting), result);
        made.value = std::move(value);
        return made;
    };
    const std::vector<ReportRow> report{
        valued("127.0.0.2", "heartbeat", RowResult::Ok, "http://old/heart interval=10"),
        valued("127.0.0.3", "heartbeat", RowResult::Ok, "http://new/heart interval=30"),
        valued("127.0.0.4", "heartbeat", RowResult::Ok, "http://old/heart interval=10"),
        valued("127.0.0.5", "heartbeat", RowResult::Ok, "http://new/heart interval=10"),
        valued("127.0.0.6", "heartbeat", RowResult::Failed, "http://older/heart interval=10"),
        valued("127.0.0.2", "task", RowResult::Ok, "http://same/task"),
        valued("127.0.0.3", "task", RowResult::Ok, ""),  // a report before the value column
        valued("127.0.0.2", "photo", RowResult::Ok, "http://same/photo base64=on"),
        valued("127.0.0.2", "event", RowResult::Ok, "http://old/event"),  // not among the settings
    };
    const std::vector<ChangedValue> changed =
        changedValues(report, parseSettingList("heartbeat,task,photo").settings, fields);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_STREQ(changed[0].setting->name, "heartbeat");
    EXPECT_EQ(changed[0].now, "http://new/heart interval=10");
    EXPECT_EQ(changed[0].terminals, 3u);
    EXPECT_EQ(changed[0].reported,
              (std::vector<std::string>{"http://old/heart interval=10", "http://new/heart interval=30"}));
    EXPECT_STREQ(changed[1].setting->name, "photo");
    EXPECT_EQ(changed[1].now, "http://same/photo base64=off");
}

}  // namespace
}  // namespace fleet
