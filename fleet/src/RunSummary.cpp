#include "fleet/RunSummary.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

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

// What a row's message says of the cause, without the setting's label, so
// that one cause shared by every setting (a wrong password) counts as one:
// a refusal's reason from the terminal, or the verdict itself.
std::string causeOf(const ReportRow& row)
{
    const std::string_view message = row.message;
    if (row.result == RowResult::Refused) {
        const std::string refused = std::string(commands::msgSetRefused) + ": ";
        const std::size_t at = message.find(refused);
        return std::string(at == std::string_view::npos ? std::string_view(commands::msgSetRefused)
                                                        : message.substr(at + refused.size()));
    }
    if (row.result == RowResult::Unconfirmed) {
        const std::size_t at = message.find(": ");
        if (at != std::string_view::npos) return std::string(message.substr(at + 2));
    }
    return row.message;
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

std::string terminalResultText(const std::vector<ReportRow>& rows)
{
    if (rows.empty()) return {};
    const auto ok = std::count_if(rows.begin(), rows.end(), [](const ReportRow& row) { return row.result == RowResult::Ok; });
    const std::string counted = std::to_string(ok) + "/" + std::to_string(rows.size());
    const auto other = std::find_if(rows.begin(), rows.end(), [](const ReportRow& row) { return row.result != RowResult::Ok; });
    if (other == rows.end()) return counted + " 成功";
    return counted + " · " + (other->message.empty() ? std::string(resultName(other->result)) : other->message);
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
            const std::string cause = causeOf(row);
            const auto found = std::find_if(group.messages.begin(), group.messages.end(),
                                            [&](const MessageCount& m) { return m.message == cause; });
            if (found == group.messages.end())
                group.messages.push_back({cause, 1});
            else
                ++found->rows;
        }
        std::stable_sort(group.messages.begin(), group.messages.end(),
                         [](const MessageCount& a, const MessageCount& b) { return a.rows > b.rows; });
        if (group.rows > 0) summary.notOk.push_back(std::move(group));
    }
    return summary;
}

std::string summaryLine(const RunSummary& summary)
{
    std::string line = std::to_string(summary.terminals) + (summary.terminals == 1 ? " terminal: " : " terminals: ") + std::to_string(summary.ok) + " ok, " +
                       std::to_string(summary.refused) + " refused, " + std::to_string(summary.unconfirmed) +
                       " unconfirmed, " + std::to_string(summary.failed) + " failed";
    if (summary.skipped > 0) line += ", " + std::to_string(summary.skipped) + " skipped";
    return line;
}

}  // namespace fleet
