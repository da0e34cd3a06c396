#pragma once
// What a batch run's rows add up to, for its last lines: how many terminals
// ended in each state, and the rows that are not ok grouped by cause so
// that a cause shared by the whole site shows at once.

#include "fleet/TerminalRun.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fleet {

// A terminal's state is its worst row, from worst to best: failed, refused,
// unconfirmed, skipped, ok. A terminal that was only partly sent is not ok;
// one of which nothing was sent counts as skipped.
RowResult terminalState(const std::vector<ReportRow>& rows);

// A row's message in Chinese with its detail (the terminal's own reason)
// beside what happened and before what to check:
// "终端拒绝了设置（密码错误） - 检查终端密码…", so that a narrow cell, cut at its
// end, still shows it.
std::string reasonBeforeAdvice(const ReportRow& row);

// One terminal's rows in a line: "7/7 成功" when every row is ok, otherwise
// the ok rows of all and the first other row's message in Chinese with its
// detail before the advice, "5/7 · 终端拒绝了设置（密码错误） - 检查…", so
// that a cell cut at its end still shows the terminal's reason. Empty for no rows.
std::string terminalResultText(const std::vector<ReportRow>& rows);

// Rows of one cause and one message: the message tells apart what the cause
// alone does not (a refusal's reason from the terminal, the system's error
// text), and it names no setting, so one cause of every setting counts once.
struct CauseCount {
    Cause cause = Cause::Failed;
    std::string message;
    std::size_t rows = 0;
};

struct ResultGroup {
    RowResult result = RowResult::Failed;
    std::size_t rows = 0;
    std::vector<CauseCount> causes;  // most frequent first, then in order of appearance
};

struct RunSummary {
    std::size_t terminals = 0;
    std::size_t ok = 0, refused = 0, unconfirmed = 0, failed = 0, skipped = 0;
    // The rows that are not ok by result (refused, unconfirmed, failed,
    // skipped), only the results that have rows.
    std::vector<ResultGroup> notOk;

    bool allOk() const { return terminals == ok; }
};

// The rows of a report (terminals told apart by IP, in order of first appearance).
RunSummary summarizeRows(const std::vector<ReportRow>& rows);

// The word a person reads for a result: resultName in English ("refused"),
// the site window's word in Chinese ("拒绝").
std::string_view resultWord(RowResult result, Language language);

// Terminals: "250 terminals: 240 ok, 3 refused, 2 unconfirmed, 5 failed", and ", N skipped" when there are any;
// "250 台终端：成功 240 台，拒绝 3 台，未确认 2 台，失败 5 台"(，跳过 N 台) in Chinese.
std::string summaryLine(const RunSummary& summary, Language language = Language::English);
// The heading of a group's causes, which counts requests (rows), not
// terminals: "28 requests refused:", "拒绝的请求 28 个：".
std::string groupLine(const ResultGroup& group, Language language = Language::English);

}  // namespace fleet
