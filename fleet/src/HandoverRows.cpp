// The rows a handover page is made of: a run and its retries read as one site.

#include "fleet/HandoverPage.h"
#include "fleet/LocalIdentity.h"

#include "text/FileBytes.h"

#include <algorithm>
#include <map>
#include <utility>

namespace fleet {

std::vector<ReportRow> latestRows(const std::vector<std::vector<ReportRow>>& reports)
{
    std::vector<std::string> terminalOrder;
    // Per terminal, its settings in the order they first came, each with its latest row.
    std::map<std::string, std::vector<ReportRow>> byIp;
    for (const std::vector<ReportRow>& report : reports) {
        for (const ReportRow& row : report) {
            auto [terminal, added] = byIp.try_emplace(row.ip);
            if (added) terminalOrder.push_back(row.ip);
            std::vector<ReportRow>& rows = terminal->second;
            auto same = std::find_if(rows.begin(), rows.end(),
                                     [&row](const ReportRow& kept) { return kept.setting == row.setting; });
            if (same == rows.end())
                rows.push_back(row);
            else if (row.time >= same->time)  // "YYYY-MM-DD HH:MM:SS" sorts as it reads; no time is oldest
                *same = row;
        }
    }
    std::vector<ReportRow> latest;
    for (const std::string& ip : terminalOrder) {
        for (ReportRow& row : byIp[ip]) latest.push_back(std::move(row));
    }
    return latest;
}

HandoverReports readHandoverReports(const std::vector<std::string>& utf8Paths)
{
    HandoverReports read;
    std::vector<std::vector<ReportRow>> reports;
    for (const std::string& path : utf8Paths) {
        ReportParse report = readReportFile(path);
        if (report.error) {
            read.failedPath = path;
            read.error = *report.error;
            return read;
        }
        reports.push_back(std::move(report.rows));
    }
    read.rows = latestRows(reports);
    return read;
}

HandoverFacts handoverFactsNow(std::string title, const std::vector<std::string>& reportPaths)
{
    HandoverFacts facts{std::move(title), localTimeNow().substr(0, 16), computerName(), userName(), {}};
    for (const std::string& path : reportPaths)
        facts.reports.push_back(text::pathToUtf8(text::pathFromUtf8(path).filename()));
    return facts;
}

std::string fileTitle(const std::string& utf8Path)
{
    return text::pathToUtf8(text::pathFromUtf8(utf8Path).stem());
}

}  // namespace fleet
