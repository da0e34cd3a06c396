#pragma once
// A run that did not end (it was killed, or its report could not be written)
// leaves a report that may stop in the middle of a terminal: rows for the
// settings that had ended, none for the rest. Its file may be the .partial,
// or a copy of it under another name; rows may also have been taken out by
// hand. Before a retry plans on such a report, the settings a terminal has
// no row of get skipped rows, so that the retry sends them as it sends every
// other setting that did not succeed; the handover page says the run did not
// finish.
//
// The report does not say what its run was to send. A .partial is known to
// be cut off: each terminal it has rows of lacks whatever the retry sends
// that it has no row of. Any other report is taken to cover the settings its
// rows name: a terminal with rows of some of them but none of others stopped
// partway; a report whose terminals all have the same settings is complete.

#include "fleet/SettingNames.h"
#include "fleet/TerminalRun.h"

#include <string>
#include <vector>

namespace fleet {

bool isPartialReportName(const std::string& path);

// A terminal whose rows stop partway through what its report covers.
struct UnfinishedTerminal {
    std::string ip;
    std::string name;
    SettingList missing;  // in the window's order
};

// Whether the report is known to be cut off (a .partial by its name).
enum class ReportEnd { Unknown, CutOff };

// The report's terminals that lack rows of `settings` (the retry's), in the
// order of their first rows. CutOff: every terminal with a row of a setting
// lacks each of `settings` it has no row of. Unknown: of the settings of
// `settings` that the rows name, a terminal with a row of some lacks the
// others; one whose rows name none of them is not counted, as what it was
// sent lies outside `settings` (a retry may send other settings than its run).
std::vector<UnfinishedTerminal> unfinishedTerminals(const std::vector<ReportRow>& rows, const SettingList& settings,
                                                    ReportEnd end = ReportEnd::Unknown);

// `rows` and, after them, a skipped row (cause: interrupted) for each missing
// setting of each unfinished terminal.
std::vector<ReportRow> withMissingRows(std::vector<ReportRow> rows, const std::vector<UnfinishedTerminal>& unfinished);

}  // namespace fleet
