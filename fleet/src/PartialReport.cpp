#include "fleet/PartialReport.h"

#include "fleet/Report.h"

#include <map>
#include <set>
#include <string_view>

namespace fleet {

bool isPartialReportName(const std::string& path)
{
    constexpr std::string_view suffix = ".partial";
    return path.size() > suffix.size() && std::string_view(path).substr(path.size() - suffix.size()) == suffix;
}

std::vector<ReportRow> completePartialReport(std::vector<ReportRow> rows, const std::string& path,
                                             const SettingList& settings)
{
    if (!isPartialReportName(path)) return rows;
    // Terminals in the order of their first row, and the settings each has a row of.
    std::vector<const ReportRow*> firstRows;
    std::map<std::string, std::set<const SettingName*>> reported;
    for (const ReportRow& row : rows) {
        const SettingName* setting = findSetting(row.setting);
        if (!setting) continue;
        const auto [entry, added] = reported.try_emplace(row.ip);
        if (added) firstRows.push_back(&row);
        entry->second.insert(setting);
    }
    std::vector<ReportRow> missing;
    for (const ReportRow* first : firstRows) {
        for (const SettingName* setting : settings) {
            if (reported[first->ip].count(setting)) continue;
            ReportRow row;
            row.ip = first->ip;
            row.name = first->name;
            row.setting = setting->name;
            row.result = RowResult::Skipped;
            setCause(row, Cause::Interrupted, Language::English);
            missing.push_back(std::move(row));
        }
    }
    rows.insert(rows.end(), missing.begin(), missing.end());
    return rows;
}

}  // namespace fleet
