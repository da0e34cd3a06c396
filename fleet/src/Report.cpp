#include "fleet/Report.h"

#include "fleet/Csv.h"
#include "fleet/FileBytes.h"

#include "text/FileEncoding.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace fleet {

const std::vector<std::string>& reportColumns()
{
    static const std::vector<std::string> columns{"ip", "name", "setting", "result", "message", "answer", "ms"};
    return columns;
}

std::string reportHeader()
{
    return std::string(text::kUtf8Bom) + csvRecord(reportColumns());
}

std::string reportRecord(const ReportRow& row)
{
    return csvRecord({row.ip, row.name, row.setting, std::string(resultName(row.result)), row.message,
                      row.answer, std::to_string(row.ms)});
}

std::string reportCsv(const std::vector<TerminalOutcome>& outcomes)
{
    std::string csv = reportHeader();
    for (const TerminalOutcome& outcome : outcomes) {
        for (const ReportRow& row : outcome.rows) csv += reportRecord(row);
    }
    return csv;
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
    CsvParse csv = parseCsv(text);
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
               ms = column("ms");
    if (!ip || !setting || !result) {
        report.error = InputError{csv.records.front().line,
                                  "not a report of this tool: the header needs ip, setting and result"};
        return report;
    }

    for (std::size_t i = 1; i < csv.records.size(); ++i) {
        const CsvRecord& record = csv.records[i];
        const auto field = [&](const std::optional<std::size_t>& at) {
            return at && *at < record.fields.size() ? record.fields[*at] : std::string();
        };
        ReportRow row;
        row.ip = field(ip);
        row.name = field(name);
        row.setting = field(setting);
        row.message = field(message);
        row.answer = field(answer);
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
    const std::optional<std::string> bytes = readFileBytes(utf8Path);
    if (!bytes) {
        ReportParse report;
        report.error = InputError{0, "cannot read the file"};
        return report;
    }
    return parseReport(text::decodeFileBytes(*bytes).text);
}

std::vector<TerminalJob> retryJobs(const std::vector<ReportRow>& report,
                                   const std::vector<Terminal>& terminals, const SettingList* only)
{
    std::vector<TerminalJob> jobs;
    const auto jobFor = [&](const ReportRow& row) -> TerminalJob& {
        for (TerminalJob& job : jobs) {
            if (job.terminal.ip == row.ip) return job;
        }
        TerminalJob job;
        const auto listed = std::find_if(terminals.begin(), terminals.end(),
                                         [&](const Terminal& t) { return t.ip == row.ip; });
        if (listed != terminals.end()) {
            job.terminal = *listed;
        } else {
            job.terminal.ip = row.ip;
            job.terminal.name = row.name;
        }
        jobs.push_back(std::move(job));
        return jobs.back();
    };

    for (const ReportRow& row : report) {
        const SettingName* setting = findSetting(row.setting);
        if (!setting) continue;
        if (row.result == RowResult::Ok) {
            if (std::string_view(setting->name) == "password") jobFor(row).passwordChanged = true;
            continue;
        }
        if (only && std::find(only->begin(), only->end(), setting) == only->end()) continue;
        TerminalJob& job = jobFor(row);
        if (std::find(job.settings.begin(), job.settings.end(), setting) == job.settings.end())
            job.settings.push_back(setting);
    }
    std::erase_if(jobs, [](const TerminalJob& job) { return job.settings.empty(); });
    for (TerminalJob& job : jobs) std::sort(job.settings.begin(), job.settings.end());
    return jobs;
}

}  // namespace fleet
