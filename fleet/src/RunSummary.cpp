#include "fleet/RunSummary.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace fleet {

namespace {

// Higher is worse.
int severity(RowResult result)
{
    switch (result) {
    case RowResult::Ok: return 0;
    case RowResult::Skipped: return 1;
    case RowResult::Unconfirmed: return 2;
    case RowResult::Refused: return 3;
    case RowResult::Failed: return 4;
    }
    return 4;
}

}  // namespace

RowResult terminalState(const std::vector<ReportRow>& rows)
{
    RowResult worst = RowResult::Ok;
    for (const ReportRow& row : rows) {
        if (severity(row.result) > severity(worst)) worst = row.result;
    }
    return worst;
}

std::string reasonBeforeAdvice(const ReportRow& row)
{
    std::string message = rowMessage(row, Language::Chinese);
    const std::string cause = causeText(row.cause, Language::Chinese);
    const std::size_t advice = cause.find(" - ");
    if (advice == std::string::npos || !message.starts_with(cause) ||
        !std::string_view(message).substr(cause.size()).starts_with("（"))
        return message;
    return cause.substr(0, advice) + message.substr(cause.size()) + cause.substr(advice);
}

std::string terminalResultText(const std::vector<ReportRow>& rows)
{
    if (rows.empty()) return {};
    const auto ok = std::count_if(rows.begin(), rows.end(), [](const ReportRow& row) { return row.result == RowResult::Ok; });
    const std::string counted = std::to_string(ok) + "/" + std::to_string(rows.size());
    const auto other = std::find_if(rows.begin(), rows.end(), [](const ReportRow& row) { return row.result != RowResult::Ok; });
    if (other == rows.end()) return counted + " 成功";
    return counted + " · " + reasonBeforeAdvice(*other);
}

RunSummary summarizeRows(const std::vector<ReportRow>& rows)
{
    RunSummary summary;
    std::vector<std::string> order;
    std::map<std::string, std::vector<ReportRow>> byIp;
    for (const ReportRow& row : rows) {
        auto [at, added] = byIp.try_emplace(row.ip);
        if (added) order.push_back(row.ip);
        at->second.push_back(row);
    }
    summary.terminals = order.size();
    for (const std::string& ip : order) {
        switch (terminalState(byIp[ip])) {
        case RowResult::Ok: ++summary.ok; break;
        case RowResult::Refused: ++summary.refused; break;
        case RowResult::Unconfirmed: ++summary.unconfirmed; break;
        case RowResult::Failed: ++summary.failed; break;
        case RowResult::Skipped: ++summary.skipped; break;
        }
    }

    constexpr std::array kNotOk{RowResult::Refused, RowResult::Unconfirmed, RowResult::Failed,
                                RowResult::Skipped};
    for (const RowResult result : kNotOk) {
        ResultGroup group;
        group.result = result;
        for (const ReportRow& row : rows) {
            if (row.result != result) continue;
            ++group.rows;
            const auto found = std::find_if(group.causes.begin(), group.causes.end(), [&](const CauseCount& c) {
                return c.cause == row.cause && c.message == row.message;
            });
            if (found == group.causes.end())
                group.causes.push_back({row.cause, row.message, 1});
            else
                ++found->rows;
        }
        std::stable_sort(group.causes.begin(), group.causes.end(),
                         [](const CauseCount& a, const CauseCount& b) { return a.rows > b.rows; });
        if (group.rows > 0) summary.notOk.push_back(std::move(group));
    }
    return summary;
}

std::string_view resultWord(RowResult result, Language language)
{
    if (language == Language::English) return resultName(result);
    switch (result) {
    case RowResult::Ok: return "成功";
    case RowResult::Refused: return "拒绝";
    case RowResult::Unconfirmed: return "未确认";
    case RowResult::Failed: return "失败";
    case RowResult::Skipped: return "跳过";
    }
    return "失败";
}

std::string summaryLine(const RunSummary& summary, Language language)
{
    if (language == Language::Chinese) {
        std::string line = std::to_string(summary.terminals) + " 台终端：";
        const std::pair<RowResult, std::size_t> counts[] = {{RowResult::Ok, summary.ok},
                                                           {RowResult::Refused, summary.refused},
                                                           {RowResult::Unconfirmed, summary.unconfirmed},
                                                           {RowResult::Failed, summary.failed},
                                                           {RowResult::Skipped, summary.skipped}};
        for (const auto& [result, count] : counts) {
            if (result == RowResult::Skipped && count == 0) continue;
            line += std::string(result == RowResult::Ok ? "" : "，") + std::string(resultWord(result, language)) + " " +
                    std::to_string(count) + " 台";
        }
        return line;
    }
    std::string line = std::to_string(summary.terminals) + (summary.terminals == 1 ? " terminal: " : " terminals: ") + std::to_string(summary.ok) + " ok, " +
                       std::to_string(summary.refused) + " refused, " + std::to_string(summary.unconfirmed) +
                       " unconfirmed, " + std::to_string(summary.failed) + " failed";
    if (summary.skipped > 0) line += ", " + std::to_string(summary.skipped) + " skipped";
    return line;
}

std::string groupLine(const ResultGroup& group, Language language)
{
    // Rows are requests (a skipped one was never sent), unlike the terminals of the summary line.
    if (language == Language::Chinese)
        return std::string(resultWord(group.result, language)) + "的请求 " + std::to_string(group.rows) + " 个：";
    return std::to_string(group.rows) + (group.rows == 1 ? " request " : " requests ") +
           std::string(resultName(group.result)) + ":";
}

}  // namespace fleet
