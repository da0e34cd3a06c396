#include "fleet/PartialReport.h"

#include "fleet/Report.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

namespace fleet {

bool isPartialReportName(const std::string& path)
{
    constexpr std::string_view suffix = ".partial";
    return path.size() > suffix.size() && std::string_view(path).substr(path.size() - suffix.size()) == suffix;
}

std::vector<UnfinishedTerminal> unfinishedTerminals(const std::vector<ReportRow>& rows, const SettingList& settings,
                                                    ReportEnd end)
{
    struct Reported {
        std::string name;
        bool anySetting = false;                  // a row of one of the nine settings
        std::set<const SettingName*> ofSettings;  // the rows of `settings`
    };
    const auto chosen = [&settings](const SettingName* setting) {
        return std::find(settings.begin(), settings.end(), setting) != settings.end();
    };
    // Terminals in the order of their first row.
    std::vector<std::string> order;
    std::unordered_map<std::string, Reported> byIp;
    std::set<const SettingName*> covered;
    if (end == ReportEnd::CutOff) covered.insert(settings.begin(), settings.end());
    for (const ReportRow& row : rows) {
        const auto [entry, added] = byIp.try_emplace(row.ip);
        if (added) order.push_back(row.ip);
        Reported& reported = entry->second;
        if (reported.name.empty()) reported.name = row.name;
        const SettingName* setting = findSetting(row.setting);
        if (!setting) continue;
        reported.anySetting = true;
        if (!chosen(setting)) continue;
        reported.ofSettings.insert(setting);
        covered.insert(setting);
    }
    std::vector<UnfinishedTerminal> unfinished;
    for (const std::string& ip : order) {
        const Reported& reported = byIp.at(ip);
        const bool started = end == ReportEnd::CutOff ? reported.anySetting : !reported.ofSettings.empty();
        if (!started || reported.ofSettings.size() == covered.size()) continue;
        UnfinishedTerminal terminal{ip, reported.name, {}};
        for (const SettingName& setting : settingNames()) {
            if (covered.count(&setting) && !reported.ofSettings.count(&setting)) terminal.missing.push_back(&setting);
        }
        unfinished.push_back(std::move(terminal));
    }
    return unfinished;
}

std::vector<ReportRow> withMissingRows(std::vector<ReportRow> rows, const std::vector<UnfinishedTerminal>& unfinished)
{
    for (const UnfinishedTerminal& terminal : unfinished) {
        for (const SettingName* setting : terminal.missing) {
            ReportRow row;
            row.ip = terminal.ip;
            row.name = terminal.name;
            row.setting = setting->name;
            row.result = RowResult::Skipped;
            setCause(row, Cause::Interrupted, Language::English);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace fleet
