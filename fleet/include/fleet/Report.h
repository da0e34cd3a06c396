#pragma once
// The report of a batch run: UTF-8 CSV with a byte order mark (so that
// spreadsheets show the Chinese texts), one row per terminal and setting.
// A later run reads it back to send again only what did not succeed.

#include "fleet/FleetRunner.h"
#include "fleet/TerminalList.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

// The columns, in order.
// ip, name, setting, result, message, answer, ms, time, cause, value
const std::vector<std::string>& reportColumns();

// The report's answer cell holds this much of an answer at most.
inline constexpr std::size_t kReportAnswerLimit = 4096;

// Whether the device client read the answer to its end, or stopped at its
// limit (device::kAnswerLimit) with more to come.
enum class AnswerRead { Whole, StoppedAtLimit };

// The answer as a row and its report hold it: a longer one is cut at a
// character's start within the limit and marked "…[+N B]", N the bytes of
// what was read that are left out; an answer whose read stopped at the limit
// is marked "…[+N B; longer than 64 KiB, not read to its end]" (without
// "+N B; " when nothing read was left out). Cut once, where the row is
// made: the report writes a row's answer as it stands.
std::string reportAnswer(std::string_view answer, AnswerRead read = AnswerRead::Whole);

std::string reportHeader();  // the byte order mark and the header record
// One row, its cells safe to open in a spreadsheet.
std::string reportRecord(const ReportRow& row);
std::string reportCsv(const std::vector<TerminalOutcome>& outcomes);

// The rows in the site's order: terminals as `terminals` lists them (others
// after them, in their order), each one's settings in the window's order.
std::vector<ReportRow> inSiteOrder(std::vector<ReportRow> rows, const std::vector<Terminal>& terminals);
// The same order of rows held elsewhere, without copying them: a site's
// rows are tens of megabytes.
std::vector<const ReportRow*> inSiteOrder(std::vector<const ReportRow*> rows, const std::vector<Terminal>& terminals);

// The whole report of the rows as they are.
std::string reportCsv(const std::vector<ReportRow>& rows);
std::string reportCsv(const std::vector<const ReportRow*>& rows);

// Where a report grows while its run goes on: "<report>.partial" beside it.
std::string partialReportName(const std::string& reportPath);

// "callbacksetup-report-YYYYMMDD-HHMMSS.csv" for the given local time.
std::string defaultReportName(const std::tm& localTime);

struct ReportParse {
    std::vector<ReportRow> rows;
    std::optional<InputError> error;
};

// Reads a report back (also one a run left as .partial); columns are found by
// name. The byte order mark and the file's encoding are handled by the caller.
// A report without a cause column (or with a code this version does not
// know) gets the cause its result implies.
ReportParse parseReport(std::string_view text);
ReportParse readReportFile(const std::string& utf8Path);

// A retry of a site: what to send again, and the rows of the earlier report
// that the new report keeps as they are, so that it holds the whole site.
struct RetryPlan {
    // Per listed terminal, in the list's order: its settings whose rows are
    // not ok, kept to `retryable`; every setting of `everything` for a
    // terminal with no row at all. A terminal whose password change was
    // accepted earlier (its password row is ok) goes with the new password.
    std::vector<TerminalJob> jobs;
    // The earlier rows no job sends again, in their order.
    std::vector<ReportRow> carried;
    std::size_t unreportedTerminals = 0;  // listed terminals the report has no row of
    std::size_t unlistedTerminals = 0;    // terminals of the report that are not listed
    // The report has rows, but none of a listed terminal: it is another site's.
    bool anotherSite = false;
};

struct RetryChoices {
    // What may be sent again (a setting whose row is not ok), and what a
    // terminal the report has no row of gets.
    SettingList retryable;
    SettingList everything;
    // The retry checks arrivals: a terminal whose heartbeat was ok but whose
    // callback did not arrive gets its heartbeat again.
    bool checksArrivals = false;
    // Sent again to every listed terminal, whatever its rows say.
    SettingList toEveryTerminal = {};
};

// A carried arrival row stays unless its terminal's heartbeat is sent again.
RetryPlan planRetry(const std::vector<ReportRow>& report, const std::vector<Terminal>& terminals,
                    const RetryChoices& choices);

// A setting whose value now differs from what the report's ok rows of it
// were sent with: a retry would leave the site with two values.
struct ChangedValue {
    const SettingName* setting = nullptr;
    std::string now;                    // sentValue with today's fields
    std::vector<std::string> reported;  // the other values of ok rows, in order of appearance
    std::size_t terminals = 0;          // ok rows with another value
};

// Of `settings`, those whose ok rows hold another value than `fields` give;
// rows without a value (reports before the value column) are not compared.
std::vector<ChangedValue> changedValues(const std::vector<ReportRow>& report, const SettingList& settings,
                                        const commands::FieldValues& fields);

}  // namespace fleet
