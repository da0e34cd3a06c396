/*
 * Opens a ReportWriter whose storage records into the caller's Disk, which is held by reference
 * and must outlive that writer.
 */
#include "ScriptedStorage.h"

namespace fleet::test {

std::unique_ptr<ReportWriter> openScripted(ScriptedStorage::Disk& disk, std::chrono::milliseconds syncEvery,
                                           std::vector<ReportRow> carried)
{
    std::error_code error;
    return ReportWriter::open("report.csv", carried, error, std::make_shared<ScriptedStorage>(disk), syncEvery);
}

}  // namespace fleet::test
