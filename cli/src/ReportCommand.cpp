// callbacksetup-cli report: the handover page of a run and its retries, for
// the building's owner, in the language of this computer's user.

#include "ApplyRefusals.h"
#include "CommandHelp.h"
#include "Console.h"
#include "Subcommands.h"

#include "fleet/HandoverPage.h"
#include "fleet/RunSummary.h"
#include "text/UserLanguage.h"

#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

namespace cli {

namespace {

struct ReportOptions {
    std::vector<std::string> reports;
    std::string out;
    std::string title;
};

// The page's name when --out is not given: the newest report's, as .html.
std::string defaultPagePath(const std::string& report)
{
    std::filesystem::path page = text::pathFromUtf8(report);
    page.replace_extension(".html");
    return text::pathToUtf8(page);
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(text::pathFromUtf8(a), text::pathFromUtf8(b), error);
}

int writePage(const ReportOptions& options, Environment& environment)
{
    for (const std::string& report : options.reports) {
        std::error_code error;
        if (!std::filesystem::exists(text::pathFromUtf8(report), error))
            return usageError(environment, "the report " + printableLine(report) + " does not exist");
    }
    const fleet::HandoverReports read = fleet::readHandoverReports(options.reports);
    if (read.failedPath) {
        const std::string line = read.error.line > 0 ? ", line " + std::to_string(read.error.line) : std::string();
        return usageError(environment, "cannot read the report " + printableLine(*read.failedPath) + line + ": " +
                                           read.error.message);
    }
    const std::string pagePath = options.out.empty() ? defaultPagePath(options.reports.back()) : options.out;
    for (const std::string& report : options.reports) {
        // A page written over its own report would lose the report.
        if (sameFile(pagePath, report))
            return usageError(environment, "--out " + printableLine(pagePath) + " is one of the reports");
    }

    const std::string title = options.title.empty() ? fleet::fileTitle(options.reports.back()) : options.title;
    const fleet::HandoverFacts facts = fleet::handoverFactsNow(title, options.reports);
    const std::string page = fleet::handoverPage(read.rows, facts, text::userLanguage());
    std::error_code error;
    if (!text::replaceFileAtomically(text::pathFromUtf8(pagePath), page, error)) {
        environment.err << "error: cannot write the page " << printableLine(pagePath) << " ("
                        << writeErrorText(error) << ")\n";
        return kExitFailed;
    }
    environment.out << fleet::summaryLine(fleet::summarizeRows(read.rows)) << "\n"
                    << "Handover page: " << printableLine(pagePath) << std::endl;
    // The page says so at its top; the console must not look all ok either.
    if (const std::optional<fleet::UnfinishedRun> unfinished = fleet::unfinishedRun(read.rows, facts)) {
        environment.err << "warning: the run did not finish (";
        if (unfinished->cutOff) environment.err << "the report is a .partial" << (unfinished->terminals ? "; " : "");
        if (unfinished->terminals)
            environment.err << unfinished->terminals << " terminals have rows of only some of the settings";
        environment.err << "): retry from it with callbacksetup-cli apply --retry-failed "
                        << printableLine(options.reports.back()) << ", then make the page again\n";
    }
    return kExitOk;
}

}  // namespace

Subcommand addReportCommand(CLI::App& app, Environment& environment)
{
    auto options = std::make_shared<ReportOptions>();
    CLI::App* report = app.add_subcommand(
        "report", "Make the handover page of a run and its retries: one HTML file for the building's owner.");
    report->add_option("REPORT", options->reports,
                       "The run's report (CSV), then its retries' reports; per terminal and setting the latest "
                       "row counts")
        ->required();
    report->add_option("--out", options->out,
                       "The page to write (replaced when it exists); default: the last report's name with .html");
    report->add_option("--title", options->title, "The site's name at the top of the page; default: the last "
                                                  "report's file name");
    describeCommand(report,
                    {"callbacksetup-cli report callbacksetup-report-20261216-093000.csv --title \"Tower B\"",
                     "callbacksetup-cli report run.csv retry.csv --out handover.html"},
                    {{kExitOk, "the page was written"},
                     {kExitFailed, "the page could not be written"},
                     {kExitUsage, "bad input: a report is missing or cannot be read"}});
    return {report, [options, &environment] { return writePage(*options, environment); }};
}

}  // namespace cli
