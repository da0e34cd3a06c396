// The handover page. Every text that came from a list, a terminal or a
// report goes through `html()`: escaped for the page and, before that, made
// unable to hide or reorder characters, and cut to a length a printed table
// can hold.
//
// The one display rule: a character that would hide, break or reorder the
// text shows as the report's cells show it, \xHH, \uXXXX (and \r \n \t).
// A report already holds its controls that way, and a backslash is shown as
// it is, so every character passes one such escaping, never two: an escape
// character reads "\x1B" whether the rows came raw or from a report.

#include "fleet/HandoverPage.h"

#include "fleet/ArrivalCheck.h"
#include "fleet/PartialReport.h"
#include "fleet/RunSummary.h"
#include "fleet/SettingNames.h"

#include "text/ConsoleText.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace fleet {

namespace {

// Characters at most, for what a reader needs to recognise a value.
constexpr std::size_t kTitleChars = 200;
constexpr std::size_t kNameChars = 100;
constexpr std::size_t kValueChars = 300;
constexpr std::size_t kDetailChars = 120;
// Terminals named in a cause's row; the rest are counted.
constexpr std::size_t kNamedTerminals = 12;
// Rows per table of terminals in Qt's rich text.
constexpr std::size_t kQtTableRows = 100;
// Different reasons quoted per cause.
constexpr std::size_t kQuotedDetails = 3;

std::string escapedMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

text::EscapedPiece appendShownCharacter(std::string& out, std::string_view rest)
{
    if (rest.front() == '\\') {
        out += '\\';
        return {1, 1};
    }
    return text::appendEscapedCharacter(out, rest);
}

// Text from outside, ready for the page.
std::string html(std::string_view text, std::size_t maxChars)
{
    return escapedMarkup(text::joinPieces(text, maxChars, appendShownCharacter));
}

struct PageTexts {
    const char* htmlLanguage;
    const char* subtitle;
    const char* sentAt;
    const char* pageMade;
    const char* computer;
    const char* user;
    const char* fromReports;
    const char* settingsHeading;
    const char* settingColumn;
    const char* valueColumn;
    const char* tookItColumn;
    const char* passwordValue;
    const char* noValue;
    const char* resultHeading;
    const char* allOk;       // {n}
    const char* someNotOk;   // {ok} {n} {rest}
    const char* noTerminals;
    const char* causesHeading;
    const char* whatHappened;
    const char* whatToCheck;
    const char* terminalsColumn;
    const char* whichColumn;
    const char* moreTerminals;  // {n}
    const char* terminalsHeading;
    const char* nameColumn;
    const char* arrivalColumn;
    const char* stateColumn;
    const char* chartLabel;
    std::array<const char*, 5> results;  // by RowResult
    const char* notChecked;              // an arrival that was not waited for
    const char* ofTerminals;             // {ok} {n}
    const char* valueTerminal;           // one terminal took the value
    const char* valueTerminals;          // {n} took it
    const char* listSeparator;
    const char* footer;
    // A run that did not finish.
    const char* unfinishedHeading;
    const char* cutOffReport;         // {report}
    const char* unfinishedTerminals;  // {n}
    const char* missingColumn;
    const char* retryAdvice;
    const char* unfinishedAllOk;  // {n}
};

constexpr PageTexts kEnglish{
    "en",
    "Callback settings of the access terminals: handover report",
    "Sent",
    "Page made",
    "computer",
    "user",
    "From the reports",
    "Settings sent",
    "Setting",
    "Value",
    "Terminals that took it",
    "changed (a password is never shown)",
    "(the report does not say)",
    "Result",
    "All {n} terminals took every setting.",
    "{ok} of {n} terminals took every setting; {rest} need attention (see below).",
    "The report holds no terminals.",
    "What needs attention",
    "What happened",
    "What to check",
    "Terminals",
    "Which",
    "and {n} more",
    "Terminals",
    "Name",
    "Callback arrived",
    "State",
    "Terminals by result",
    {"ok", "refused", "unconfirmed", "failed", "not sent"},
    "not checked",
    "{ok} of {n}",
    " (1 terminal)",
    " ({n} terminals)",
    ", ",
    "Made by CallbackSetup from the report of the run. Numbers in brackets refer to the table of what needs "
    "attention.",
    "The run did not finish",
    "{report} is what a run left when it stopped before its end: terminals it had not reached yet are not on this "
    "page.",
    "{n} terminals have rows for only some of the settings the report holds for the others: what they lack was not "
    "sent, or its row was lost.",
    "Settings without a row",
    "What to do: retry from this report with the same list and settings (“重试未成功” in the batch window, "
    "or callbacksetup-cli apply --retry-failed). The retry sends what is missing; then make this page again from the "
    "retry's report.",
    "The {n} terminals of the report took every setting it holds for them, but the run did not finish (see above).",
};

constexpr PageTexts kChinese{
    "zh-CN",
    "门禁终端回调设置 · 交接报告",
    "发送时间",
    "报告生成",
    "电脑",
    "用户",
    "来源报告",
    "发送的设置",
    "设置",
    "值",
    "设置成功的终端",
    "已修改（不显示密码）",
    "（报告中没有记录）",
    "结果",
    "全部 {n} 台终端的各项设置均已成功。",
    "{n} 台终端中 {ok} 台全部设置成功，{rest} 台需要处理（见下文）。",
    "报告中没有终端。",
    "需要处理的问题",
    "问题",
    "检查什么",
    "终端数",
    "哪些终端",
    "等，另有 {n} 台",
    "终端明细",
    "名称",
    "回调到达",
    "状态",
    "各结果的终端数",
    {"成功", "拒绝", "未确认", "失败", "未发送"},
    "未核对",
    "{ok} / {n}",
    "（1 台）",
    "（{n} 台）",
    "，",
    "由 CallbackSetup 根据运行报告生成。方括号中的编号对应“需要处理的问题”表。",
    "运行没有完成",
    "{report} 是中途停止的运行留下的报告：运行尚未到达的终端不在本页中。",
    "{n} 台终端只有部分设置的记录（其他终端有这些设置的记录）：缺少的设置没有发送，或其记录已丢失。",
    "没有记录的设置",
    "处理方法：用同一终端列表和设置从本报告重试（批量窗口的“重试未成功”，或命令行 callbacksetup-cli apply "
    "--retry-failed）。重试会发送缺少的设置；然后用重试的报告重新生成本页。",
    "报告中的 {n} 台终端，其记录的各项设置均已成功，但运行没有完成（见上文）。",
};

const PageTexts& textsFor(Language language)
{
    return language == Language::Chinese ? kChinese : kEnglish;
}

std::string filled(std::string_view pattern, const std::map<std::string, std::string>& values)
{
    std::string out(pattern);
    for (const auto& [key, value] : values) {
        const std::string mark = "{" + key + "}";
        for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
            out.replace(at, mark.size(), value);
    }
    return out;
}

std::string count(std::size_t n) { return std::to_string(n); }

std::size_t resultIndex(RowResult result) { return static_cast<std::size_t>(result); }

const char* resultClass(RowResult result)
{
    static constexpr std::array kClasses{"ok", "refused", "unconfirmed", "failed", "skipped"};
    return kClasses[resultIndex(result)];
}

const char* resultColour(RowResult result)
{
    static constexpr std::array kColours{"#2e7d32", "#c62828", "#f9a825", "#6a1b9a", "#9e9e9e"};
    return kColours[resultIndex(result)];
}

// The states in the order the chart shows them, as the run's summary line counts them.
constexpr std::array kStates{RowResult::Ok, RowResult::Refused, RowResult::Unconfirmed, RowResult::Failed,
                             RowResult::Skipped};

// A cause text says what happened, then after " - " what to check.
std::pair<std::string, std::string> splitCauseText(const std::string& text)
{
    const std::size_t dash = text.find(" - ");
    if (dash == std::string::npos) return {text, {}};
    return {text.substr(0, dash), text.substr(dash + 3)};
}

// What a row's message adds to its cause's text (a terminal's own reason, the
// system's error text), whichever language the message was made in.
std::string detailOf(const ReportRow& row)
{
    for (const Language language : {Language::Chinese, Language::English}) {
        const std::string text = causeText(row.cause, language);
        if (!row.message.starts_with(text)) continue;
        std::string_view rest = std::string_view(row.message).substr(text.size());
        for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{" (", ")"}, {"（", "）"}}) {
            if (rest.starts_with(open) && rest.ends_with(close))
                return std::string(rest.substr(open.size(), rest.size() - open.size() - close.size()));
        }
        return std::string(rest);
    }
    return row.message;
}

// The columns of the terminal table: the nine settings in the window's
// order, then the arrival check, then names this version does not know.
std::vector<std::string> settingColumns(const std::vector<ReportRow>& rows)
{
    std::vector<std::string> present;
    for (const ReportRow& row : rows) {
        if (std::find(present.begin(), present.end(), row.setting) == present.end()) present.push_back(row.setting);
    }
    std::vector<std::string> columns;
    for (const SettingName& setting : settingNames()) {
        if (std::find(present.begin(), present.end(), setting.name) != present.end()) columns.push_back(setting.name);
    }
    for (const std::string& name : present) {
        if (std::find(columns.begin(), columns.end(), name) == columns.end() && name != kArrivalSetting)
            columns.push_back(name);
    }
    if (std::find(present.begin(), present.end(), kArrivalSetting) != present.end()) columns.push_back(kArrivalSetting);
    return columns;
}

std::string settingLabel(const std::string& name, Language language)
{
    if (name == kArrivalSetting) return textsFor(language).arrivalColumn;
    const SettingName* setting = findSetting(name);
    if (!setting) return html(name, 40);
    return language == Language::Chinese ? setting->command().label : setting->name;
}

struct TerminalRows {
    std::string ip;
    std::string name;
    std::vector<const ReportRow*> rows;
};

std::vector<TerminalRows> byTerminal(const std::vector<ReportRow>& rows)
{
    std::vector<TerminalRows> terminals;
    std::map<std::string, std::size_t> index;
    for (const ReportRow& row : rows) {
        auto [at, added] = index.try_emplace(row.ip, terminals.size());
        if (added) terminals.push_back({row.ip, {}, {}});
        TerminalRows& terminal = terminals[at->second];
        if (terminal.name.empty()) terminal.name = row.name;
        terminal.rows.push_back(&row);
    }
    return terminals;
}

// The rows that are not ok, by cause: what went wrong first, the cause shared
// by most terminals first; then what was not sent to terminals that failed
// nothing themselves (a stopped or halted run, a failed canary).
struct CauseGroup {
    Cause cause = Cause::Failed;
    bool skipped = false;
    std::vector<std::string> ips;  // in order of appearance, each once
    std::vector<std::string> details;
    std::set<std::string> counted;  // the ips, to count each once
};

std::vector<CauseGroup> causeGroups(const std::vector<ReportRow>& rows)
{
    // What was not sent to a terminal because of its own failure (no
    // connection after a connect time-out, say) is counted with that failure,
    // not once more under a cause of its own.
    std::set<std::string> failedIps;
    for (const ReportRow& row : rows)
        if (row.result != RowResult::Ok && row.result != RowResult::Skipped) failedIps.insert(row.ip);
    std::vector<CauseGroup> groups;
    for (const ReportRow& row : rows) {
        if (row.result == RowResult::Ok) continue;
        if (row.result == RowResult::Skipped && failedIps.count(row.ip)) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&row](const CauseGroup& g) { return g.cause == row.cause; });
        if (group == groups.end())
            group = groups.insert(groups.end(), CauseGroup{row.cause, row.result == RowResult::Skipped, {}, {}, {}});
        if (group->counted.insert(row.ip).second) group->ips.push_back(row.ip);
        const std::string detail = detailOf(row);
        if (!detail.empty() && group->details.size() < kQuotedDetails &&
            std::find(group->details.begin(), group->details.end(), detail) == group->details.end())
            group->details.push_back(detail);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const CauseGroup& a, const CauseGroup& b) {
        if (a.skipped != b.skipped) return b.skipped;
        return a.ips.size() > b.ips.size();
    });
    return groups;
}

std::optional<std::size_t> groupNumber(const std::vector<CauseGroup>& groups, Cause cause)
{
    const auto found =
        std::find_if(groups.begin(), groups.end(), [cause](const CauseGroup& g) { return g.cause == cause; });
    if (found == groups.end()) return std::nullopt;
    return static_cast<std::size_t>(found - groups.begin()) + 1;
}

std::size_t stateCount(const RunSummary& summary, RowResult state)
{
    switch (state) {
    case RowResult::Ok: return summary.ok;
    case RowResult::Refused: return summary.refused;
    case RowResult::Unconfirmed: return summary.unconfirmed;
    case RowResult::Failed: return summary.failed;
    case RowResult::Skipped: return summary.skipped;
    }
    return 0;
}

SettingList everySetting()
{
    SettingList all;
    for (const SettingName& setting : settingNames()) all.push_back(&setting);
    return all;
}

// The page's last report, when its name says its run was cut off: the
// earlier ones were retried from.
std::optional<std::string> cutOffReport(const HandoverFacts& facts)
{
    if (facts.reports.empty() || !isPartialReportName(facts.reports.back())) return std::nullopt;
    return facts.reports.back();
}

const char* const kStyle = R"(@page { size: A4; margin: 14mm 12mm; }
body { font-family: Tahoma, "Microsoft YaHei", SimHei, "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "Droid Sans Fallback", sans-serif; font-size: 10pt; color: #1a1a1a; max-width: 186mm; margin: 0 auto; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
h1 { font-size: 18pt; margin: 0 0 2pt 0; }
h2 { font-size: 13pt; margin: 14pt 0 4pt 0; break-after: avoid; page-break-after: avoid; }
p.subtitle { color: #555555; margin: 0 0 8pt 0; }
table { border-collapse: collapse; width: 100%; margin: 0 0 4pt 0; }
th, td { border: 1px solid #9e9e9e; padding: 2pt 4pt; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background-color: #eeeeee; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
table.facts th { width: 22%; }
td.number, th.number { text-align: right; }
td.ip { white-space: nowrap; }
table.terminals { font-size: 8pt; }
.ok { color: #1b5e20; }
.refused { color: #b71c1c; }
.unconfirmed { color: #8a6d00; }
.failed { color: #6a1b9a; }
.skipped { color: #616161; }
table.chart td { border: none; padding: 1pt 4pt; }
p.footer { color: #555555; font-size: 8pt; margin-top: 12pt; }
)";

// Qt's rich text draws a cell's padding in points as none: it gets pixels
// (of 1/96 inch, as a browser's).
const char* const kQtStyle = "th, td { padding: 1px 3px; }\n";

class PageWriter {
public:
    PageWriter(const std::vector<ReportRow>& rows, const HandoverFacts& facts, Language language, PageReader reader)
        : rows_(rows),
          facts_(facts),
          language_(language),
          reader_(reader),
          t_(textsFor(language)),
          terminals_(byTerminal(rows)),
          summary_(summarizeRows(rows)),
          groups_(causeGroups(rows)),
          unfinished_(unfinishedTerminals(rows, everySetting())),
          cutOffReport_(cutOffReport(facts))
    {
    }

    std::string page()
    {
        out_ << "<!DOCTYPE html>\n<html lang=\"" << t_.htmlLanguage << "\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             << "<title>" << html(facts_.title, kTitleChars) << "</title>\n<style>\n"
             << kStyle << (reader_ == PageReader::QtRichText ? kQtStyle : "") << "</style>\n</head>\n<body>\n";
        out_ << "<h1>" << html(facts_.title, kTitleChars) << "</h1>\n<p class=\"subtitle\">" << t_.subtitle
             << "</p>\n";
        writeFacts();
        writeUnfinished();
        writeSettings();
        writeResult();
        writeCauses();
        writeTerminals();
        out_ << "<p class=\"footer\">" << t_.footer << "</p>\n</body>\n</html>\n";
        return out_.str();
    }

private:
    // Qt's rich text takes a table's width from its attribute, not from the style.
    std::string table(const char* name) const
    {
        return std::string("<table class=\"") + name + "\"" +
               (reader_ == PageReader::QtRichText ? " width=\"100%\"" : "") + ">\n";
    }

    void writeFacts()
    {
        out_ << table("facts");
        if (const std::string sent = sentPeriod(); !sent.empty())
            out_ << "<tr><th>" << t_.sentAt << "</th><td>" << sent << "</td></tr>\n";
        // What the system did not say is left out.
        out_ << "<tr><th>" << t_.pageMade << "</th><td>" << html(facts_.madeAt, kNameChars);
        if (!facts_.computer.empty()) out_ << " · " << t_.computer << " " << html(facts_.computer, kNameChars);
        if (!facts_.user.empty()) out_ << " · " << t_.user << " " << html(facts_.user, kNameChars);
        out_ << "</td></tr>\n";
        if (!facts_.reports.empty()) {
            out_ << "<tr><th>" << t_.fromReports << "</th><td>";
            for (std::size_t i = 0; i < facts_.reports.size(); ++i)
                out_ << (i ? "<br>" : "") << html(facts_.reports[i], kTitleChars);
            out_ << "</td></tr>\n";
        }
        out_ << "</table>\n";
    }

    bool unfinishedRun() const { return cutOffReport_ || !unfinished_.empty(); }

    // Before anything else the page says: the run stopped partway, which
    // terminals lack which settings, and that a retry from the report sends them.
    void writeUnfinished()
    {
        if (!unfinishedRun()) return;
        out_ << "<h2 class=\"refused\">" << t_.unfinishedHeading << "</h2>\n";
        if (cutOffReport_)
            out_ << "<p>" << filled(t_.cutOffReport, {{"report", html(*cutOffReport_, kTitleChars)}}) << "</p>\n";
        if (!unfinished_.empty()) {
            // Terminals that lack the same settings together, in the order they first appear.
            std::vector<std::pair<SettingList, std::vector<std::string>>> byMissing;
            for (const UnfinishedTerminal& terminal : unfinished_) {
                auto group = std::find_if(byMissing.begin(), byMissing.end(),
                                          [&terminal](const auto& g) { return g.first == terminal.missing; });
                if (group == byMissing.end()) group = byMissing.insert(byMissing.end(), {terminal.missing, {}});
                group->second.push_back(terminal.ip);
            }
            out_ << "<p>" << filled(t_.unfinishedTerminals, {{"n", count(unfinished_.size())}}) << "</p>\n"
                 << table("unfinished") << "<thead><tr><th>" << t_.missingColumn << "</th><th class=\"number\">"
                 << t_.terminalsColumn << "</th><th>" << t_.whichColumn << "</th></tr></thead>\n<tbody>\n";
            for (const auto& [missing, ips] : byMissing) {
                std::string labels;
                for (const SettingName* setting : missing)
                    labels += (labels.empty() ? "" : t_.listSeparator) + settingLabel(setting->name, language_);
                out_ << "<tr><td>" << labels << "</td><td class=\"number\">" << ips.size() << "</td><td>"
                     << namedTerminals(ips) << "</td></tr>\n";
            }
            out_ << "</tbody>\n</table>\n";
        }
        out_ << "<p>" << t_.retryAdvice << "</p>\n";
    }

    // The first and the last row's time: "2026-12-16 09:30:01 – 09:41:12".
    std::string sentPeriod() const
    {
        std::string first, last;
        for (const ReportRow& row : rows_) {
            if (row.time.empty()) continue;
            if (first.empty() || row.time < first) first = row.time;
            if (row.time > last) last = row.time;
        }
        if (first.empty()) return {};
        if (first == last) return html(first, kNameChars);
        const bool sameDay = first.size() > 11 && last.size() > 11 && first.compare(0, 11, last, 0, 11) == 0;
        return html(first, kNameChars) + " – " + html(sameDay ? last.substr(11) : last, kNameChars);
    }

    void writeSettings()
    {
        out_ << "<h2>" << t_.settingsHeading << "</h2>\n" << table("settings") << "<thead><tr><th>" << t_.settingColumn
             << "</th><th>" << t_.valueColumn << "</th><th class=\"number\">" << t_.tookItColumn
             << "</th></tr></thead>\n<tbody>\n";
        for (const std::string& setting : settingColumns(rows_)) {
            if (setting == kArrivalSetting) continue;
            std::size_t sent = 0, ok = 0;
            std::vector<std::pair<std::string, std::size_t>> values;  // each value with its ok rows
            for (const ReportRow& row : rows_) {
                if (row.setting != setting) continue;
                ++sent;
                ok += row.result == RowResult::Ok ? 1 : 0;
                if (row.value.empty()) continue;
                auto value = std::find_if(values.begin(), values.end(),
                                          [&row](const auto& v) { return v.first == row.value; });
                if (value == values.end()) value = values.insert(values.end(), {row.value, 0});
                value->second += row.result == RowResult::Ok ? 1 : 0;
            }
            out_ << "<tr><td>" << settingLabel(setting, language_) << "</td><td>" << valueCell(setting, values)
                 << "</td><td class=\"number\">" << filled(t_.ofTerminals, {{"ok", count(ok)}, {"n", count(sent)}})
                 << "</td></tr>\n";
        }
        out_ << "</tbody>\n</table>\n";
    }

    std::string valueCell(const std::string& setting,
                          const std::vector<std::pair<std::string, std::size_t>>& values) const
    {
        // The report never holds a password, and the page never shows one, whatever a report says.
        if (setting == "password") return t_.passwordValue;
        if (values.empty()) return t_.noValue;
        if (values.size() == 1) return html(values.front().first, kValueChars);
        std::string cell;
        for (const auto& [value, ok] : values) {
            cell += (cell.empty() ? "" : "<br>") + html(value, kValueChars) +
                    (ok == 1 ? std::string(t_.valueTerminal) : filled(t_.valueTerminals, {{"n", count(ok)}}));
        }
        return cell;
    }

    void writeResult()
    {
        out_ << "<h2>" << t_.resultHeading << "</h2>\n<p class=\"verdict\">";
        if (summary_.terminals == 0)
            out_ << t_.noTerminals;
        else if (summary_.allOk())
            out_ << filled(unfinishedRun() ? t_.unfinishedAllOk : t_.allOk, {{"n", count(summary_.terminals)}});
        else
            out_ << filled(t_.someNotOk, {{"ok", count(summary_.ok)},
                                           {"n", count(summary_.terminals)},
                                           {"rest", count(summary_.terminals - summary_.ok)}});
        out_ << "</p>\n";
        if (reader_ == PageReader::Browser)
            writeSvgChart();
        else
            writeTableChart();
    }

    void writeSvgChart()
    {
        constexpr int kWidth = 640, kRow = 28, kLabel = 130, kBars = 440;
        const int height = kRow * static_cast<int>(kStates.size()) + 4;
        std::string label = t_.chartLabel;
        for (const RowResult state : kStates)
            label += t_.listSeparator + std::string(t_.results[resultIndex(state)]) + " " +
                     count(stateCount(summary_, state));
        out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" << kWidth << "\" height=\""
             << height << "\" viewBox=\"0 0 " << kWidth << " " << height << "\" role=\"img\" aria-label=\"" << label
             << "\">\n<title>" << label << "</title>\n";
        int y = 2;
        for (const RowResult state : kStates) {
            const std::size_t n = stateCount(summary_, state);
            const int width = barWidth(n, kBars);
            out_ << "<text x=\"0\" y=\"" << y + 18 << "\" font-size=\"13\">" << t_.results[resultIndex(state)]
                 << "</text>\n<rect x=\"" << kLabel << "\" y=\"" << y + 4 << "\" width=\"" << width
                 << "\" height=\"18\" fill=\"" << resultColour(state) << "\"/>\n<text x=\"" << kLabel + width + 6
                 << "\" y=\"" << y + 18 << "\" font-size=\"13\">" << n << "</text>\n";
            y += kRow;
        }
        out_ << "</svg>\n";
    }

    // Qt's rich text draws no SVG: the same bars as table cells.
    void writeTableChart()
    {
        out_ << table("chart");
        for (const RowResult state : kStates) {
            const std::size_t n = stateCount(summary_, state);
            const int percent = barWidth(n, 100);
            out_ << "<tr><td width=\"20%\">" << t_.results[resultIndex(state)] << "</td><td width=\"70%\">";
            // Two cells, the bar and the rest: Qt sizes a nested table of less than the cell's width badly.
            if (percent > 0) {
                out_ << "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"" << percent
                     << "%\" bgcolor=\"" << resultColour(state) << "\">&nbsp;</td>";
                if (percent < 100) out_ << "<td width=\"" << 100 - percent << "%\"></td>";
                out_ << "</tr></table>";
            }
            out_ << "</td><td class=\"number\" width=\"10%\">" << n << "</td></tr>\n";
        }
        out_ << "</table>\n";
    }

    // A bar's length of `full` for n terminals; a state with any terminal shows at least a sliver.
    int barWidth(std::size_t n, int full) const
    {
        if (n == 0 || summary_.terminals == 0) return 0;
        return std::max(1, static_cast<int>(n * static_cast<std::size_t>(full) / summary_.terminals));
    }

    void writeCauses()
    {
        if (groups_.empty()) return;
        out_ << "<h2>" << t_.causesHeading << "</h2>\n" << table("causes") << "<thead><tr><th>#</th><th>"
             << t_.whatHappened << "</th><th>" << t_.whatToCheck << "</th><th class=\"number\">" << t_.terminalsColumn
             << "</th><th>" << t_.whichColumn << "</th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            const CauseGroup& group = groups_[i];
            const auto [happened, check] = splitCauseText(causeText(group.cause, language_));
            out_ << "<tr><td>" << i + 1 << "</td><td>" << happened;
            for (const std::string& detail : group.details) out_ << "<br>" << quoted(html(detail, kDetailChars));
            out_ << "</td><td>" << check << "</td><td class=\"number\">" << group.ips.size() << "</td><td>"
                 << namedTerminals(group.ips) << "</td></tr>\n";
        }
        out_ << "</tbody>\n</table>\n";
    }

    static std::string quoted(const std::string& text) { return "“" + text + "”"; }

    std::string namedTerminals(const std::vector<std::string>& ips) const
    {
        std::string named;
        for (std::size_t i = 0; i < ips.size() && i < kNamedTerminals; ++i)
            named += (i ? ", " : "") + html(ips[i], kNameChars);
        if (ips.size() > kNamedTerminals)
            named += " " + filled(t_.moreTerminals, {{"n", count(ips.size() - kNamedTerminals)}});
        return named;
    }

    void writeTerminals()
    {
        if (terminals_.empty()) return;
        const std::vector<std::string> columns = settingColumns(rows_);
        out_ << "<h2>" << t_.terminalsHeading << "</h2>\n";
        writeTerminalHeader(columns);
        for (std::size_t i = 0; i < terminals_.size(); ++i) {
            // Qt's rich text lays out a long table in a time that grows faster than its rows: a
            // site's terminals go into tables of a page or so each, as the reader sees no seam.
            if (reader_ == PageReader::QtRichText && i > 0 && i % kQtTableRows == 0) {
                out_ << "</tbody>\n</table>\n";
                writeTerminalHeader(columns);
            }
            const TerminalRows& terminal = terminals_[i];
            out_ << "<tr><td class=\"number\">" << i + 1 << "</td><td class=\"ip\">" << html(terminal.ip, kNameChars)
                 << "</td><td>" << html(terminal.name, kNameChars) << "</td>";
            for (const std::string& column : columns) out_ << "<td>" << resultCell(terminal, column) << "</td>";
            std::vector<ReportRow> rows;
            for (const ReportRow* row : terminal.rows) rows.push_back(*row);
            const RowResult state = terminalState(rows);
            out_ << "<td class=\"" << resultClass(state) << "\">" << t_.results[resultIndex(state)] << "</td></tr>\n";
        }
        out_ << "</tbody>\n</table>\n";
    }

    void writeTerminalHeader(const std::vector<std::string>& columns)
    {
        out_ << table("terminals") << "<thead><tr><th>#</th><th>IP</th><th>" << t_.nameColumn << "</th>";
        for (const std::string& column : columns) out_ << "<th>" << settingLabel(column, language_) << "</th>";
        out_ << "<th>" << t_.stateColumn << "</th></tr></thead>\n<tbody>\n";
    }

    // A setting's result, with the number of its cause when it is not ok; an
    // arrival that came shows its time.
    std::string resultCell(const TerminalRows& terminal, const std::string& setting) const
    {
        const auto found = std::find_if(terminal.rows.begin(), terminal.rows.end(),
                                        [&setting](const ReportRow* row) { return row->setting == setting; });
        if (found == terminal.rows.end()) return "–";
        const ReportRow& row = **found;
        std::string text = setting == kArrivalSetting && row.result == RowResult::Skipped
                               ? t_.notChecked
                               : t_.results[resultIndex(row.result)];
        if (row.result == RowResult::Ok && setting == kArrivalSetting && !row.time.empty())
            text = html(row.time.size() > 11 ? row.time.substr(11) : row.time, kNameChars);
        else if (row.result != RowResult::Ok) {
            // What was not sent for the terminal's own failure refers to that failure.
            std::optional<std::size_t> number = groupNumber(groups_, row.cause);
            for (auto other = terminal.rows.begin(); !number && other != terminal.rows.end(); ++other)
                if ((*other)->result != RowResult::Ok && (*other)->result != RowResult::Skipped)
                    number = groupNumber(groups_, (*other)->cause);
            if (number) text += " [" + count(*number) + "]";
        }
        return std::string("<span class=\"") + resultClass(row.result) + "\">" + text + "</span>";
    }

    const std::vector<ReportRow>& rows_;
    const HandoverFacts& facts_;
    const Language language_;
    const PageReader reader_;
    const PageTexts& t_;
    const std::vector<TerminalRows> terminals_;
    const RunSummary summary_;
    const std::vector<CauseGroup> groups_;
    const std::vector<UnfinishedTerminal> unfinished_;
    const std::optional<std::string> cutOffReport_;
    std::ostringstream out_;
};

}  // namespace

std::optional<UnfinishedRun> unfinishedRun(const std::vector<ReportRow>& rows, const HandoverFacts& facts)
{
    const UnfinishedRun run{cutOffReport(facts).has_value(), unfinishedTerminals(rows, everySetting()).size()};
    if (!run.cutOff && run.terminals == 0) return std::nullopt;
    return run;
}

std::string handoverPage(const std::vector<ReportRow>& rows, const HandoverFacts& facts, Language language,
                         PageReader reader)
{
    return PageWriter(rows, facts, language, reader).page();
}

}  // namespace fleet
