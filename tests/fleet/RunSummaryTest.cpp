// The last lines of a run: each terminal counted once by its worst row, and
// the rows that are not ok grouped by message, most frequent first.

#include "fleet/RunSummary.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

ReportRow row(std::string ip, RowResult result, std::string message = "")
{
    ReportRow made;
    made.ip = std::move(ip);
    made.setting = "task";
    made.result = result;
    made.message = std::move(message);
    return made;
}

TEST(RunSummaryTest, ATerminalIsItsWorstRow)
{
    using R = RowResult;
    const struct {
        std::vector<R> rows;
        R state;
    } cases[] = {
        {{R::Ok, R::Ok}, R::Ok},
        {{R::Ok, R::Skipped}, R::Skipped},
        {{R::Skipped, R::Skipped}, R::Skipped},
        {{R::Ok, R::Unconfirmed, R::Skipped}, R::Unconfirmed},
        {{R::Unconfirmed, R::Refused}, R::Refused},
        {{R::Refused, R::Failed, R::Skipped}, R::Failed},
        {{}, R::Ok},
    };
    for (const auto& c : cases) {
        std::vector<ReportRow> rows;
        for (const R result : c.rows) rows.push_back(row("127.0.0.2", result));
        EXPECT_EQ(terminalState(rows), c.state) << rows.size();
    }
}

// The result cell of a terminal: ok rows of all, then the first row that
// is not ok, whatever comes after it.
TEST(RunSummaryTest, ResultTextOfATerminal)
{
    using R = RowResult;
    const struct {
        std::vector<std::pair<R, std::string>> rows;
        std::string text;
    } cases[] = {
        {{{R::Ok, ""}, {R::Ok, ""}}, "2/2 成功"},
        {{{R::Ok, ""}, {R::Refused, "心跳回调地址设置失败: 密码错误"}, {R::Failed, "timed out"}},
         "1/3 · 心跳回调地址设置失败: 密码错误"},
        {{{R::Skipped, ""}}, "0/1 · skipped"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<ReportRow> rows;
        for (const auto& [result, message] : c.rows) rows.push_back(row("127.0.0.2", result, message));
        EXPECT_EQ(terminalResultText(rows), c.text);
    }
}

TEST(RunSummaryTest, CountsTerminalsAndGroupsMessages)
{
    const std::vector<ReportRow> rows{
        row("127.0.0.2", RowResult::Ok),
        row("127.0.0.3", RowResult::Failed, "Read timed out."),
        row("127.0.0.4", RowResult::Failed, "连接失败"),
        row("127.0.0.4", RowResult::Skipped, "not sent: no connection to the terminal"),
        row("127.0.0.5", RowResult::Failed, "连接失败"),
        row("127.0.0.6", RowResult::Refused, "任务回调地址设置失败: 密码错误"),
        row("127.0.0.6", RowResult::Refused, "心跳回调地址设置失败: 密码错误"),
        row("127.0.0.8", RowResult::Refused, "心跳回调地址设置失败"),
        row("127.0.0.7", RowResult::Unconfirmed, "x"),
        row("127.0.0.7", RowResult::Ok),
        row("127.0.0.2", RowResult::Ok),
    };
    const RunSummary summary = summarizeRows(rows);
    EXPECT_EQ(summaryLine(summary), "7 terminals: 1 ok, 2 refused, 1 unconfirmed, 3 failed");
    EXPECT_FALSE(summary.allOk());
    ASSERT_EQ(summary.notOk.size(), 4u);
    // One wrong password across settings is one cause.
    const ResultGroup& refused = summary.notOk[0];
    EXPECT_EQ(refused.result, RowResult::Refused);
    ASSERT_EQ(refused.messages.size(), 2u);
    EXPECT_EQ(refused.messages[0].message, "密码错误");
    EXPECT_EQ(refused.messages[0].rows, 2u);
    EXPECT_EQ(refused.messages[1].message, "设置失败");
    const ResultGroup& failed = summary.notOk[2];
    EXPECT_EQ(failed.result, RowResult::Failed);
    EXPECT_EQ(failed.rows, 3u);
    ASSERT_EQ(failed.messages.size(), 2u);
    EXPECT_EQ(failed.messages[0].message, "连接失败");
    EXPECT_EQ(failed.messages[0].rows, 2u);
    EXPECT_EQ(failed.messages[1].message, "Read timed out.");
    EXPECT_EQ(summary.notOk[3].result, RowResult::Skipped);

    const RunSummary interrupted = summarizeRows({row("127.0.0.2", RowResult::Skipped)});
    EXPECT_EQ(summaryLine(interrupted), "1 terminal: 0 ok, 0 refused, 0 unconfirmed, 0 failed, 1 skipped");
    EXPECT_TRUE(summarizeRows({row("127.0.0.2", RowResult::Ok)}).allOk());
}

}  // namespace
}  // namespace fleet
