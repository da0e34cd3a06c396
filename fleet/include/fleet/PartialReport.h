#pragma once
// A report a run left as "<report>.partial" (it was killed, or its report
// could not be written) may stop in the middle of a terminal: rows for the
// settings that had ended, none for the rest. Before a retry plans on it,
// those get skipped rows, so that the retry sends them as it sends every
// other setting that did not succeed.

#include "fleet/SettingNames.h"
#include "fleet/TerminalRun.h"

#include <string>
#include <vector>

namespace fleet {

bool isPartialReportName(const std::string& path);

// For a .partial (by its name), a skipped row for each of `settings` that a
// terminal with rows of settings has none of; other reports' rows as they are.
std::vector<ReportRow> completePartialReport(std::vector<ReportRow> rows, const std::string& path,
                                             const SettingList& settings);

}  // namespace fleet
