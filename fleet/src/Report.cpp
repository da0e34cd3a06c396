#include "fleet/Report.h"

#include "fleet/ArrivalCheck.h"

#include "device/DeviceRequest.h"

#include "text/Csv.h"
#include "text/FileBytes.h"
#include "text/FileEncoding.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace fleet {

using text::CsvParse;
using text::CsvRecord;

const std::vector<std::string>& reportColumns()
{
    // Columns added later go at the end, so that the older ones keep their places.
    static const std::vector<std::string> columns{"ip",     "name", "setting", "result", "message",
                                                "answer", "ms",   "time",    "cause",  "value"};
    return columns;
}

std::string reportAnswer(std::string_view answer, AnswerRead read)
{
    const bool stoppedAtLimit = read == AnswerRead::StoppedAtLimit;
    if (answer.size() <= kReportAnswerLimit && !stoppedAtLimit) return std::string(answer);
    std::size_t cut = std::min(answer.size(), kReportAnswerLimit);
    while (cut > 0 && cut < answer.size() && (static_cast<unsigned char>(answer[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t leftOut = answer.size() - cut;
    std::string mark = leftOut > 0 ? "+" + std::to_string(leftOut) + " B" : std::string();
    if (stoppedAtLimit) {
        mark += std::string(leftOut > 0 ? "; " : "") + "longer than " + std::to_string(device::kAnswerLimit / 1024) +
                " KiB, not read to its end";
    }
    return std::string(answer.substr(0, cut)) + "…[" + mark + "]";
}

std::string reportHeader()
{
    return std::string(text::kUtf8Bom) + text::csvRecord(reportColumns());
}

std::string reportRecord(const ReportRow& row)
{
    return text::csvRecord({row.ip, row.name, row.setting, std::string(resultName(row.result)), row.message,
                            row.answer, std::to_string(row.ms), row.time,
                            std::string(causeCode(row.cause)), row.value},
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

std::string reportCsv(const std::vector<const ReportRow*>& rows)
{
    std::string csv = reportHeader();
    for (const ReportRow* row : rows) csv += reportRecord(*row);
    return csv;
}

std::vector<const ReportRow*> inSiteOrder(std::vector<const ReportRow*> rows, const std::vector<Terminal>& terminals)
{
    std::unordered_map<std::string, std::size_t> terminalRank;
    for (const Terminal& terminal : terminals) terminalRank.try_emplace(terminal.ip, terminalRank.size());
    for (const ReportRow* row : rows) terminalRank.try_emplace(row->ip, terminalRank.size());
    const auto rank = [&](const ReportRow& row) {
        const SettingName* setting = findSetting(row.setting);
        // Rows of no known setting (the arrival check) come after the settings.
        const std::size_t position = setting ? static_cast<std::size_t>(setting - settingNames().data())
                                             : settingNames().size();
        return std::pair{terminalRank.at(row.ip), position};
    };
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, const ReportRow*>> keys;
    keys.reserve(rows.size());
    for (const ReportRow* row : rows) keys.push_back({rank(*row), row});
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keys.size(); ++i) rows[i] = keys[i].second;
    return rows;
}

std::vector<ReportRow> inSiteOrder(std::vector<ReportRow> rows, const std::vector<Terminal>& terminals)
{
    std::vector<const ReportRow*> pointers;
    pointers.reserve(rows.size());
    for (const ReportRow& row : rows) pointers.push_back(&row);
    std::vector<ReportRow> ordered;
    ordered.reserve(rows.size());
    for (const ReportRow* row : inSiteOrder(std::move(pointers), terminals))
        ordered.push_back(std::move(const_cast<ReportRow&>(*row)));
    return ordered;
}

namespace {

// The cause of a row of a report that names none.
Cause impliedCause(RowResult result, std::string_view setting)
{
    const bool arrival = setting == kArrivalSetting;
    switch (result) {
    case RowResult::Ok: return arrival ? Cause::Arrived : Cause::Ok;
    case RowResult::Refused: return Cause::Refused;
    case RowResult::Unconfirmed: return Cause::Unconfirmed;
    case RowResult::Failed: return arrival ? Cause::NoCallback : Cause::Failed;
    case RowResult::Skipped: break;
    }
    return Cause::NotSent;
}

}  // namespace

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
        report.error = InputError{csv.error->line, csv.error->message,
                                  "引号没有配对，这个文件不是完整的报告，请选择本工具写的报告"};
        return report;
    }
    if (csv.records.empty()) {
        report.error = InputError{0, "no header row (the file is empty)", "文件是空的，不是本工具写的报告"};
        return report;
    }
    const std::vector<std::string>& header = csv.records.front().fields;
    const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        const auto found = std::find(header.begin(), header.end(), name);
        if (found == header.end()) return std::nullopt;
        return static_cast<std::size_t>(found - header.begin());
    };
    const auto ip = column("ip"), name = column("name"), setting = column("setting"), value = column("value"),
               result = column("result"), cause = column("cause"), message = column("message"),
               answer = column("answer"), ms = column("ms"), time = column("time");
    if (!ip || !setting || !result) {
        report.error = InputError{csv.records.front().line,
                                  "not a report of this tool: the header needs ip, setting and result",
                                  "不是本工具写的报告：标题行中没有 ip、setting 和 result 列，请选择 报告-….csv 文件"};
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
        row.value = field(value);
        row.message = field(message);
        row.answer = field(answer);
        row.time = field(time);
        const std::string msText = field(ms);
        std::from_chars(msText.data(), msText.data() + msText.size(), row.ms);
        const std::optional<RowResult> parsed = resultFromName(field(result));
        if (!parsed) {
            report.error = InputError{record.line, "unknown result \"" + field(result) + "\"",
                                      "result 列中的“" + field(result) + "”不是本工具写的结果，报告可能被修改过"};
            return report;
        }
        row.result = *parsed;
        row.cause = causeFromCode(field(cause)).value_or(impliedCause(row.result, row.setting));
        report.rows.push_back(std::move(row));
    }
    return report;
}

ReportParse readReportFile(const std::string& utf8Path)
{
    const std::optional<text::DecodedFile> file = text::readTextFile(text::pathFromUtf8(utf8Path));
    if (!file) {
        ReportParse report;
        report.error = InputError{0, "cannot read the file", "无法读取文件，请检查它是否存在、是否被其他程序占用"};
        return report;
    }
    return parseReport(file->text);
}

RetryPlan planRetry(const std::vector<ReportRow>& report, const std::vector<Terminal>& terminals,
                    const RetryChoices& choices)
{
    RetryPlan plan;
    // Indexes by IP, so that a site of thousands of terminals plans at once.
    std::unordered_map<std::string, std::vector<const ReportRow*>> rowsByIp;
    for (const ReportRow& row : report) rowsByIp[row.ip].push_back(&row);
    std::unordered_set<std::string> listed;
    for (const Terminal& terminal : terminals) listed.insert(terminal.ip);
    for (const auto& [ip, rows] : rowsByIp) plan.unlistedTerminals += listed.count(ip) ? 0 : 1;
    plan.anotherSite = !report.empty() && plan.unlistedTerminals == rowsByIp.size();
    if (plan.anotherSite) return plan;

    const SettingName* heartbeat = findSetting("heartbeat");
    const auto retryable = [&](const SettingName* setting) {
        return std::find(choices.retryable.begin(), choices.retryable.end(), setting) != choices.retryable.end();
    };
    std::unordered_map<std::string, const TerminalJob*> jobByIp;
    plan.jobs.reserve(terminals.size());
    for (const Terminal& terminal : terminals) {
        TerminalJob job{terminal, {}, false};
        const auto add = [&job](const SettingName* setting) {
            if (std::find(job.settings.begin(), job.settings.end(), setting) == job.settings.end())
                job.settings.push_back(setting);
        };
        const auto reported = rowsByIp.find(terminal.ip);
        if (reported == rowsByIp.end()) {
            ++plan.unreportedTerminals;
            job.settings = choices.everything;
        } else {
            for (const ReportRow* row : reported->second) {
                if (row->result == RowResult::Ok) {
                    if (row->setting == "password") job.passwordChanged = true;
                    continue;
                }
                // A callback that did not come: the heartbeat goes again and
                // its arrival is checked again.
                const SettingName* setting = row->setting == kArrivalSetting
                                                 ? (choices.checksArrivals ? heartbeat : nullptr)
                                                 : findSetting(row->setting);
                if (setting && retryable(setting)) add(setting);
            }
        }
        for (const SettingName* setting : choices.toEveryTerminal) add(setting);
        std::sort(job.settings.begin(), job.settings.end());
        if (job.settings.empty()) continue;
        plan.jobs.push_back(std::move(job));
        jobByIp[terminal.ip] = &plan.jobs.back();
    }

    // A terminal sent again gets fresh rows for what it is sent; its arrival
    // row goes only with its heartbeat. Everything else of the earlier report stays.
    for (const ReportRow& row : report) {
        const auto job = jobByIp.find(row.ip);
        const SettingName* setting = row.setting == kArrivalSetting ? heartbeat : findSetting(row.setting);
        const bool replaced = job != jobByIp.end() && setting &&
                              std::find(job->second->settings.begin(), job->second->settings.end(), setting) !=
                                  job->second->settings.end();
        if (!replaced) plan.carried.push_back(row);
    }
    return plan;
}

std::vector<ChangedValue> changedValues(const std::vector<ReportRow>& report, const SettingList& settings,
                                        const commands::FieldValues& fields)
{
    std::vector<ChangedValue> changed;
    for (const SettingName* setting : settings) {
        ChangedValue change{setting, sentValue(*setting, fields), {}, 0};
        for (const ReportRow& row : report) {
            if (row.result != RowResult::Ok || row.setting != setting->name || row.value.empty()) continue;
            if (row.value == change.now) continue;
            ++change.terminals;
            if (std::find(change.reported.begin(), change.reported.end(), row.value) == change.reported.end())
                change.reported.push_back(row.value);
        }
        if (change.terminals > 0) changed.push_back(std::move(change));
    }
    return changed;
}

}  // namespace fleet
