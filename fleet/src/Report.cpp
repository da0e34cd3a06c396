#include "fleet/Report.h"

#include "text/Csv.h"
#include "text/FileBytes.h"
#include "text/FileEncoding.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace fleet {

using text::CsvParse;
using text::CsvRecord;

const std::vector<std::string>& reportColumns()
{
    static const std::vector<std::string> columns{"ip",      "name",   "setting", "result",
                                                "message", "answer", "ms",      "time"};
    return columns;
}

std::string reportHeader()
{
    return std::string(text::kUtf8Bom) + text::csvRecord(reportColumns());
}

std::string reportRecord(const ReportRow& row)
{
    return text::csvRecord({row.ip, row.name, row.setting, std::string(resultName(row.result)), row.message,
                            row.answer, std::to_string(row.ms), row.time},
                           text::CsvCells::SpreadsheetSafe);
}

std::string reportCsv(const std::vector<TerminalOutcome>& outcomes)
{
    std::string csv = reportHeader();
    for (const TerminalOutcome& outcome : outcomes) {
        for (const ReportRow& row : outcome.rows) csv += reportRecord(row);
    }
    return csv;
}

std::string reportCsv(const std::vector<ReportRow>& rows)
{
    std::string csv = reportHeader();
    for (const ReportRow& row : rows) csv += reportRecord(row);
    return csv;
}

std::vector<ReportRow> inSiteOrder(std::vector<ReportRow> rows, const std::vector<Terminal>& terminals)
{
    std::vector<std::string> order;
    for (const Terminal& terminal : terminals) order.push_back(terminal.ip);
    for (const ReportRow& row : rows) {
        if (std::find(order.begin(), order.end(), row.ip) == order.end()) order.push_back(row.ip);
    }
    const auto rank = [&](const ReportRow& row) {
        const auto terminal = std::find(order.begin(), order.end(), row.ip) - order.begin();
        const SettingName* setting = findSetting(row.setting);
        // Rows of no known setting (the arrival check) come after the settings.
        const auto position = setting ? setting - settingNames().data()
                                      : static_cast<std::ptrdiff_t>(settingNames().size());
        return std::pair{terminal, position};
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ReportRow& a, const ReportRow& b) { return rank(a) < rank(b); });
    return rows;
}

std::string partialReportName(const std::string& reportPath)
{
    return reportPath + ".partial";
}

std::string defaultReportName(const std::tm& localTime)
{
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &localTime);
    return std::string("callbacksetup-report-") + stamp + ".csv";
}

ReportParse parseReport(std::string_view text)
{
    ReportParse report;
    CsvParse csv = text::parseCsv(text);
    if (csv.error) {
        report.error = InputError{csv.error->line, csv.error->message};
        return report;
    }
    if (csv.records.empty()) {
        report.error = InputError{0, "no header row (the file is empty)"};
        return report;
    }
    const std::vector<std::string>& header = csv.records.front().fields;
    const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        const auto found = std::find(header.begin(), header.end(), name);
        if (found == header.end()) return std::nullopt;
        return static_cast<std::size_t>(found - header.begin());
    };
    const auto ip = column("ip"), name = column("name"), setting = column("setting"),
               result = column("result"), message = column("message"), answer = column("answer"),
               ms = column("ms"), time = column("time");
    if (!ip || !setting || !result) {
        report.error = InputError{csv.records.front().line,
                                  "not a report of this tool: the header needs ip, setting and result"};
        return report;
    }

    for (std::size_t i = 1; i < csv.records.size(); ++i) {
        const CsvRecord& record = csv.records[i];
        const auto field = [&](const std::optional<std::size_t>& at) {
            return at && *at < record.fields.size() ? text::spreadsheetCellValue(record.fields[*at])
                                                    : std::string();
        };
        ReportRow row;
        row.ip = field(ip);
        row.name = field(name);
        row.setting = field(setting);
        row.message = field(message);
        row.answer = field(answer);
        row.time = field(time);
        const std::string msText = field(ms);
        std::from_chars(msText.data(), msText.data() + msText.size(), row.ms);
        const std::optional<RowResult> parsed = resultFromName(field(result));
        if (!parsed) {
            report.error = InputError{record.line, "unknown result \"" + field(result) + "\""};
            return report;
        }
        row.result = *parsed;
        report.rows.push_back(std::move(row));
    }
    return report;
}

ReportParse readReportFile(const std::string& utf8Path)
{
    const std::optional<text::DecodedFile> file = text::readTextFile(text::pathFromUtf8(utf8Path));
    if (!file) {
        ReportParse report;
        report.error = InputError{0, "cannot read the file"};
        return report;
    }
    return parseReport(file->text);
}

RetryPlan planRetry(const std::vector<ReportRow>& report, const std::vector<Terminal>& terminals,
                    const SettingList& retryable, const SettingList& everything)
{
    RetryPlan plan;
    const auto listed = [&](const std::string& ip) {
        return std::any_of(terminals.begin(), terminals.end(), [&](const Terminal& t) { return t.ip == ip; });
    };
    std::vector<std::string> unlisted;
    for (const ReportRow& row : report) {
        if (!listed(row.ip) && std::find(unlisted.begin(), unlisted.end(), row.ip) == unlisted.end())
            unlisted.push_back(row.ip);
    }
    plan.unlistedTerminals = unlisted.size();
    plan.anotherSite = !report.empty() && std::none_of(report.begin(), report.end(),
                                                       [&](const ReportRow& row) { return listed(row.ip); });
    if (plan.anotherSite) return plan;

    for (const Terminal& terminal : terminals) {
        TerminalJob job{terminal, {}, false};
        bool reported = false;
        for (const ReportRow& row : report) {
            if (row.ip != terminal.ip) continue;
            reported = true;
            const SettingName* setting = findSetting(row.setting);
            if (!setting) continue;
            if (row.result == RowResult::Ok) {
                if (std::string_view(setting->name) == "password") job.passwordChanged = true;
                continue;
            }
            if (std::find(retryable.begin(), retryable.end(), setting) == retryable.end()) continue;
            if (std::find(job.settings.begin(), job.settings.end(), setting) == job.settings.end())
                job.settings.push_back(setting);
        }
        if (!reported) {
            ++plan.unreportedTerminals;
            job.settings = everything;
        }
        std::sort(job.settings.begin(), job.settings.end());
        if (!job.settings.empty()) plan.jobs.push_back(std::move(job));
    }

    // A terminal sent again gets fresh rows for its settings and its arrival
    // check; everything else of the earlier report stays.
    for (const ReportRow& row : report) {
        const auto job = std::find_if(plan.jobs.begin(), plan.jobs.end(),
                                      [&](const TerminalJob& j) { return j.terminal.ip == row.ip; });
        const SettingName* setting = findSetting(row.setting);
        const bool replaced =
            job != plan.jobs.end() &&
            (!setting || std::find(job->settings.begin(), job->settings.end(), setting) != job->settings.end());
        if (!replaced) plan.carried.push_back(row);
    }
    return plan;
}

}  // namespace fleet
