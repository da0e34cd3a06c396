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
const std::vector<std::string>& reportColumns();  // ip, name, setting, result, message, answer, ms

std::string reportHeader();  // the byte order mark and the header record
std::string reportRecord(const ReportRow& row);
std::string reportCsv(const std::vector<TerminalOutcome>& outcomes);

// "callbacksetup-report-YYYYMMDD-HHMMSS.csv" for the given local time.
std::string defaultReportName(const std::tm& localTime);

struct ReportParse {
    std::vector<ReportRow> rows;
    std::optional<InputError> error;
};

// Reads a report back; columns are found by name. The byte order mark and
// the file's encoding are handled by the caller.
ReportParse parseReport(std::string_view text);
ReportParse readReportFile(const std::string& utf8Path);

// The jobs that send again what a report holds as not "ok": per terminal (in
// the report's order) its settings that were not ok, kept to `only` when
// given. Passwords and names come from `terminals` when the IP is listed
// there. A terminal that accepted the new password in that run gets every
// setting with the new password. Rows of settings this tool does not know
// are left out.
std::vector<TerminalJob> retryJobs(const std::vector<ReportRow>& report,
                                   const std::vector<Terminal>& terminals, const SettingList* only);

}  // namespace fleet
