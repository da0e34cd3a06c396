#include "fleet/ReportWriter.h"

#include "text/AtomicFile.h"
#include "text/FileBytes.h"

namespace fleet {

ReportWriter::ReportWriter(std::string path, std::unique_ptr<text::AppendingFile> file)
    : path_(std::move(path)), file_(std::move(file))
{
}

std::unique_ptr<ReportWriter> ReportWriter::open(const std::string& reportPath, const std::vector<ReportRow>& carried)
{
    auto file = text::AppendingFile::create(text::pathFromUtf8(partialReportName(reportPath)));
    if (!file || !file->append(reportHeader())) return nullptr;
    std::unique_ptr<ReportWriter> writer(new ReportWriter(reportPath, std::move(file)));
    writer->append(carried);
    return writer;
}

void ReportWriter::append(const std::vector<ReportRow>& rows)
{
    std::string records;
    for (const ReportRow& row : rows) records += reportRecord(row);
    const std::lock_guard lock(mutex_);
    if (!records.empty() && (!file_ || !file_->append(records))) failed_ = true;
}

bool ReportWriter::close(std::vector<ReportRow> rows, const std::vector<Terminal>& terminals)
{
    const std::lock_guard lock(mutex_);
    if (!file_) return false;
    const auto path = text::pathFromUtf8(path_);
    const bool renamed = file_->finish(path);
    file_.reset();
    return renamed && !failed_ && text::replaceFileAtomically(path, reportCsv(inSiteOrder(std::move(rows), terminals)));
}

}  // namespace fleet
