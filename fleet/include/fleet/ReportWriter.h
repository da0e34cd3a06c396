#pragma once
// The report of a run as it goes: rows grow in "<report>.partial" as
// terminals finish, each handed to the disk before the next, so a hard kill
// leaves every finished terminal (a retry reads that file). When the run ends,
// however it ends, the file gets the report's name and its rows the site's order.

#include "fleet/Report.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"

#include "text/AppendingFile.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fleet {

class ReportWriter {
public:
    // Starts "<reportPath>.partial" with the header and the rows a retry
    // carries over unchanged; nullptr when it cannot be written.
    static std::unique_ptr<ReportWriter> open(const std::string& reportPath, const std::vector<ReportRow>& carried);

    // From any thread. A failed write is remembered and fails close().
    void append(const std::vector<ReportRow>& rows);

    // Renames the grown file to the report's name and writes `rows` there in
    // the order of `terminals`. False when anything could not be written.
    bool close(std::vector<ReportRow> rows, const std::vector<Terminal>& terminals);

    const std::string& path() const { return path_; }
    std::string partialPath() const { return partialReportName(path_); }

private:
    ReportWriter(std::string path, std::unique_ptr<text::AppendingFile> file);

    const std::string path_;
    std::mutex mutex_;
    std::unique_ptr<text::AppendingFile> file_;
    bool failed_ = false;
};

}  // namespace fleet
