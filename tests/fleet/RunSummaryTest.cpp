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
    // The cause a report without a cause column gets.
    const Cause implied[] = {Cause::Ok, Cause::Refused, Cause::Unconfirmed, Cause::Failed, Cause::NotSent};
    made.cause = implied[static_cast<int>(result)];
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
// is not ok, whatever comes after it, always in Chinese: a row carried from
// an English or older report gets the cause's Chinese text first. The
// terminal's own reason stands before what to check, so that a cell cut at
// its end still shows it.
TEST(RunSummaryTest, ResultTextOfATerminal)
{
    using R = RowResult;
    const std::string refused = causeText(Cause::Refused, Language::Chinese);
    const std::string refusedWithReason = "终端拒绝了设置（密码错误） - 检查终端密码是否正确、终端是否接受该地址";
    const struct {
        std::vector<std::pair<R, std::string>> rows;
        std::string text;
    } cases[] = {
        {{{R::Ok, ""}, {R::Ok, ""}}, "2/2 成功"},
        {{{R::Ok, ""}, {R::Refused, refused + "（密码错误）"}, {R::Failed, "timed out"}}, "1/3 · " + refusedWithReason},
        {{{R::Refused, "心跳回调地址设置失败: 密码错误"}},
         "0/1 · 终端拒绝了设置（心跳回调地址设置失败: 密码错误） - 检查终端密码是否正确、终端是否接受该地址"},
        {{{R::Refused, causeMessage(Cause::Refused, Language::English, "密码错误")}}, "0/1 · " + refusedWithReason},
        {{{R::Refused, causeMessage(Cause::Refused, Language::English, "pass error")}},
         "0/1 · 终端拒绝了设置（pass error） - 检查终端密码是否正确、终端是否接受该地址"},
        // No reason: the cause's text as it is.
        {{{R::Refused, refused}}, "0/1 · " + refused},
        // A cause that has no advice keeps its reason at the end.
        {{{R::Skipped, "未发送（已停止）"}}, "0/1 · 未发送（已停止）"},
        // An older version's English sentences: the table's Chinese text alone.
        {{{R::Skipped, "not sent: interrupted"}}, "0/1 · 未发送"},
        {{{R::Refused, "task: the answer does not say whether the setting took"}}, "0/1 · " + refused},
        {{{R::Skipped, ""}}, "0/1 · 未发送"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<ReportRow> rows;
        for (const auto& [result, message] : c.rows) rows.push_back(row("127.0.0.2", result, message));
        EXPECT_EQ(terminalResultText(rows), c.text);
    }
}

ReportRow caused(std::string ip, RowResult result, Cause cause, std::string detail = "", std::string setting = "task")
{
    ReportRow made = row(std::move(ip), result);
    made.setting = std::move(setting);
    setCause(made, cause, Language::Chinese, detail);
    return made;
}

// Rows count under their cause; what the cause alone does not tell apart (a
// refusal's reason, the words of a report that names no cause) stays apart.
TEST(RunSummaryTest, CountsTerminalsAndGroupsByCause)
{
    using R = RowResult;
    const std::vector<ReportRow> rows{
        caused("127.0.0.2", R::Ok, Cause::Ok),
        caused("127.0.0.3", R::Failed, Cause::ReadTimeout, "Read timed out."),
        caused("127.0.0.4", R::Failed, Cause::ConnectTimeout, "Connect timed out.", "heartbeat"),
        caused("127.0.0.4", R::Skipped, Cause::NoConnection),
        caused("127.0.0.5", R::Failed, Cause::ConnectTimeout, "Connect timed out."),
        caused("127.0.0.6", R::Refused, Cause::Refused, "密码错误", "task"),
        caused("127.0.0.6", R::Refused, Cause::Refused, "密码错误", "heartbeat"),
        caused("127.0.0.8", R::Refused, Cause::Refused),
        caused("127.0.0.7", R::Unconfirmed, Cause::Unconfirmed),
        caused("127.0.0.7", R::Ok, Cause::Ok),
        // An older report's rows: a cause from the result, the words as they were.
        row("127.0.0.9", R::Failed, "Socket Error # 10065 No route to host."),
        row("127.0.0.10", R::Failed, "Connect timed out."),
        caused("127.0.0.2", R::Ok, Cause::Ok),
    };
    const RunSummary summary = summarizeRows(rows);
    EXPECT_EQ(summaryLine(summary), "9 terminals: 1 ok, 2 refused, 1 unconfirmed, 5 failed");
    // A Chinese user reads the site window's words.
    EXPECT_EQ(summaryLine(summary, Language::Chinese), "9 台终端：成功 1 台，拒绝 2 台，未确认 1 台，失败 5 台");
    EXPECT_FALSE(summary.allOk());
    ASSERT_EQ(summary.notOk.size(), 4u);

    const auto counted = [](const ResultGroup& group) {
        std::vector<std::pair<Cause, std::size_t>> found;
        for (const CauseCount& each : group.causes) found.emplace_back(each.cause, each.rows);
        return found;
    };
    using Counts = std::vector<std::pair<Cause, std::size_t>>;
    // One wrong password across settings counts once, apart from a refusal without a reason.
    EXPECT_EQ(summary.notOk[0].result, R::Refused);
    EXPECT_EQ(groupLine(summary.notOk[0]), "3 requests refused:");
    EXPECT_EQ(groupLine(summary.notOk[0], Language::Chinese), "拒绝的请求 3 个：");
    EXPECT_EQ(counted(summary.notOk[0]), (Counts{{Cause::Refused, 2}, {Cause::Refused, 1}}));
    EXPECT_NE(summary.notOk[0].causes[0].message.find("密码错误"), std::string::npos);
    EXPECT_EQ(summary.notOk[1].result, R::Unconfirmed);
    EXPECT_EQ(summary.notOk[2].result, R::Failed);
    EXPECT_EQ(summary.notOk[2].rows, 5u);
    EXPECT_EQ(counted(summary.notOk[2]),
              (Counts{{Cause::ConnectTimeout, 2}, {Cause::ReadTimeout, 1}, {Cause::Failed, 1}, {Cause::Failed, 1}}));
    EXPECT_EQ(summary.notOk[3].result, R::Skipped);
    EXPECT_EQ(counted(summary.notOk[3]), (Counts{{Cause::NoConnection, 1}}));

    const RunSummary interrupted = summarizeRows({row("127.0.0.2", RowResult::Skipped)});
    EXPECT_EQ(summaryLine(interrupted), "1 terminal: 0 ok, 0 refused, 0 unconfirmed, 0 failed, 1 skipped");
    EXPECT_EQ(summaryLine(interrupted, Language::Chinese), "1 台终端：成功 0 台，拒绝 0 台，未确认 0 台，失败 0 台，跳过 1 台");
    EXPECT_TRUE(summarizeRows({row("127.0.0.2", RowResult::Ok)}).allOk());
}

// The summary line counts terminals, the headings below it requests: two
// terminals refused three settings each read as 2 and 6, each number named.
TEST(RunSummaryTest, EachNumberSaysWhatItCounts)
{
    std::vector<ReportRow> rows;
    for (const char* ip : {"127.0.0.2", "127.0.0.3"}) {
        for (const char* setting : {"heartbeat", "task", "photo"})
            rows.push_back(caused(ip, RowResult::Refused, Cause::Refused, "密码错误", setting));
    }
    rows.push_back(caused("127.0.0.4", RowResult::Skipped, Cause::Interrupted));
    const RunSummary summary = summarizeRows(rows);
    ASSERT_EQ(summary.notOk.size(), 2u);
    const struct {
        Language language;
        std::string summaryLine, refusedHeading, skippedHeading;
    } cases[] = {
        {Language::English, "3 terminals: 0 ok, 2 refused, 0 unconfirmed, 0 failed, 1 skipped", "6 requests refused:",
         "1 request skipped:"},
        {Language::Chinese, "3 台终端：成功 0 台，拒绝 2 台，未确认 0 台，失败 0 台，跳过 1 台", "拒绝的请求 6 个：",
         "跳过的请求 1 个："},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summaryLine(summary, c.language), c.summaryLine);
        EXPECT_EQ(groupLine(summary.notOk[0], c.language), c.refusedHeading);
        EXPECT_EQ(groupLine(summary.notOk[1], c.language), c.skippedHeading);
    }
}

}  // namespace
}  // namespace fleet
