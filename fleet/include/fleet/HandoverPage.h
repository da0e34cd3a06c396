#pragma once
// The handover report: one self-contained HTML page for the building's owner,
// made from a run's report rows. It says what was sent, how many terminals
// took it, what to check where they did not, and one line per terminal. No
// script, nothing loaded from elsewhere, the chart drawn in the page; it
// prints on A4 with the table headers repeated on each page.

#include "fleet/Causes.h"
#include "fleet/Report.h"
#include "fleet/TerminalRun.h"

#include <optional>
#include <string>
#include <vector>

namespace fleet {

// What the page says about itself besides the rows: given, not looked up,
// so that the same rows always make the same page.
struct HandoverFacts {
    std::string title;     // the site's name
    std::string madeAt;    // when the page was made, "YYYY-MM-DD HH:MM"
    std::string computer;  // where it was made
    std::string user;      // by whom
    std::vector<std::string> reports;  // the reports' file names it was made from
};

// The facts of a page made now on this computer: the local time, the
// computer's and the user's name, and the reports' file names (without their folders).
HandoverFacts handoverFactsNow(std::string title, const std::vector<std::string>& reportPaths);

// A run the page says did not finish: its last report is a .partial (by its
// name), or terminals' rows stop partway through the settings the rows name
// (see unfinishedTerminals).
struct UnfinishedRun {
    bool cutOff = false;        // the last report is a .partial
    std::size_t terminals = 0;  // terminals whose rows stop partway
};
std::optional<UnfinishedRun> unfinishedRun(const std::vector<ReportRow>& rows, const HandoverFacts& facts);

// Who reads the page. Qt's rich text (a PDF printed through it) draws no
// SVG: its chart is drawn with table cells instead.
enum class PageReader { Browser, QtRichText };

std::string handoverPage(const std::vector<ReportRow>& rows, const HandoverFacts& facts, Language language,
                         PageReader reader = PageReader::Browser);

// The rows of a run and its retries as one site: per terminal and setting
// the latest row (by its time; of two at the same time, the one of the later
// report). Terminals in the order they first appear.
std::vector<ReportRow> latestRows(const std::vector<std::vector<ReportRow>>& reports);

// Reads the reports; the first one that cannot be read stops it.
struct HandoverReports {
    std::vector<ReportRow> rows;  // latestRows of them all
    std::optional<std::string> failedPath;
    InputError error;  // why failedPath could not be read
};
HandoverReports readHandoverReports(const std::vector<std::string>& utf8Paths);

// "callbacksetup-report-20261216-093000" for ".../callbacksetup-report-20261216-093000.csv".
std::string fileTitle(const std::string& utf8Path);

}  // namespace fleet
