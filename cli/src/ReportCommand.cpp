// callbacksetup-cli report: the handover page of a run and its retries, for
// the building's owner, in the language of this computer's user.

#include "ApplyRefusals.h"
#include "CommandHelp.h"
#include "Console.h"
#include "Subcommands.h"

#include "fleet/HandoverPage.h"
#include "fleet/RunSummary.h"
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
    const text::Language language = environment.language;
    for (const std::string& report : options.reports) {
        std::error_code error;
        if (!std::filesystem::exists(text::pathFromUtf8(report), error))
            return usageError(environment, said(language, "the report " + printableLine(report) + " does not exist",
                                                "报告 " + printableLine(report) + " 不存在 - 检查文件名和文件夹"));
    }
    const fleet::HandoverReports read = fleet::readHandoverReports(options.reports);
    if (read.failedPath) {
        return usageError(environment, said(language, "cannot read the report ", "无法读取报告 ") +
                                           inputErrorText(printableLine(*read.failedPath), read.error, language));
    }
    const std::string pagePath = options.out.empty() ? defaultPagePath(options.reports.back()) : options.out;
    for (const std::string& report : options.reports) {
        // A page written over its own report would lose the report.
        if (sameFile(pagePath, report))
            return usageError(environment, said(language, "--out " + printableLine(pagePath) + " is one of the reports",
                                                "--out " + printableLine(pagePath) + " 是报告之一，写入会覆盖它 - 换一个文件名"));
    }

    const std::string title = options.title.empty() ? fleet::fileTitle(options.reports.back()) : options.title;
    const fleet::HandoverFacts facts = fleet::handoverFactsNow(title, options.reports);
    const std::string page = fleet::handoverPage(read.rows, facts, language);
    std::error_code error;
    if (!text::replaceFileAtomically(text::pathFromUtf8(pagePath), page, error)) {
        environment.err << said(language, "error: cannot write the page ", "错误：无法写入交接报告 ")
                        << printableLine(pagePath) << " (" << writeErrorText(error, language) << ")\n";
        return kExitFailed;
    }
    environment.out << fleet::summaryLine(fleet::summarizeRows(read.rows), language) << "\n"
                    << said(language, "Handover page: ", "交接报告：") << printableLine(pagePath) << std::endl;
    // The page says so at its top; the console must not look all ok either.
    if (const std::optional<fleet::UnfinishedRun> unfinished = fleet::unfinishedRun(read.rows, facts)) {
        const std::string retry = printableLine(options.reports.back());
        const std::string terminals = std::to_string(unfinished->terminals);
        std::string english = "warning: the run did not finish (";
        std::string chinese = "警告：这次运行没有完成（";
        if (unfinished->cutOff) {
            english += std::string("the report is a .partial") + (unfinished->terminals ? "; " : "");
            chinese += std::string("报告是 .partial 文件") + (unfinished->terminals ? "；" : "");
        }
        if (unfinished->terminals) {
            english += terminals + " terminals have rows of only some of the settings";
            chinese += terminals + " 台终端只有部分设置的记录";
        }
        english += "): retry from it with callbacksetup-cli apply --retry-failed " + retry + ", then make the page again";
        chinese += "）：用 callbacksetup-cli apply --retry-failed " + retry + " 重试，再重新生成交接报告";
        environment.err << said(language, english, chinese) << "\n";
    }
    return kExitOk;
}

}  // namespace

Subcommand addReportCommand(CLI::App& app, Environment& environment)
{
    auto options = std::make_shared<ReportOptions>();
    const text::Language language = environment.language;
    CLI::App* report = app.add_subcommand(
        "report", said(language, "Make the handover page of a run and its retries: one HTML file for the building's owner.",
                       "生成一次运行及其重试的交接报告：给业主的一个 HTML 文件。"));
    report->add_option("REPORT", options->reports,
                       said(language,
                            "The run's report (CSV), then its retries' reports; per terminal and setting the latest "
                            "row counts",
                            "运行的报告（CSV），然后是各次重试的报告；每台终端的每项设置以最新的一行为准"))
        ->required();
    report->add_option("--out", options->out,
                       said(language, "The page to write (replaced when it exists); default: the last report's name with .html",
                            "要写入的页面（已存在则替换）；默认：最后一份报告的文件名，扩展名改为 .html"));
    report->add_option("--title", options->title,
                       said(language, "The site's name at the top of the page; default: the last report's file name",
                            "页面顶部的工地名称；默认：最后一份报告的文件名"));
    describeCommand(report,
                    {"callbacksetup-cli report callbacksetup-report-20261216-093000.csv --title \"Tower B\"",
                     "callbacksetup-cli report run.csv retry.csv --out handover.html"},
                    {{kExitOk, said(language, "the page was written", "交接报告已写入")},
                     {kExitFailed, said(language, "the page could not be written", "交接报告无法写入")},
                     {kExitUsage, said(language, "bad input: a report is missing or cannot be read",
                                       "输入有误：报告不存在或无法读取")}},
                    language);
    return {report, [options, &environment] { return writePage(*options, environment); }};
}

}  // namespace cli
