#include "listener/CallbackReport.h"

#include "text/FileBytes.h"
#include "listener/LocalTime.h"

#include "text/AtomicFile.h"
#include "text/Csv.h"
#include "text/FileEncoding.h"

namespace listener {

std::vector<SenderRecord> reportRows(const CallbackTable& table, const RefusalLog& refusals) {
    std::vector<SenderRecord> rows = table.rows();
    for (SenderRecord& row : rows) row.refused = refusals.refusedFrom(row.ip);
    for (const auto& [ip, refused] : refusals.senders()) {
        if (table.find(ip)) continue;
        SenderRecord row;
        row.ip = ip;
        row.refused = refused;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string formatCallbackReport(const std::vector<SenderRecord>& rows) {
    std::string csv = std::string(text::kUtf8Bom) + "ip,name,first,last,count,refused,paths,expected\r\n";
    for (const SenderRecord& row : rows) {
        std::string paths;
        for (const auto& [path, count] : row.paths) {
            if (!paths.empty()) paths += ';';
            paths += path + "=" + std::to_string(count);
        }
        csv += text::csvRecord({row.ip, row.name, row.first ? formatLocalDateTime(*row.first) : std::string(),
                                 row.last ? formatLocalDateTime(*row.last) : std::string(),
                                 std::to_string(row.count), std::to_string(row.refused), paths,
                                 row.expected ? "yes" : "no"},
                                text::CsvCells::SpreadsheetSafe);
    }
    return csv;
}

std::string writeCallbackReport(const std::filesystem::path& file, const std::vector<SenderRecord>& rows) {
    if (!text::replaceFileAtomically(file, formatCallbackReport(rows)))
        return "cannot write the report " + text::pathToUtf8(file);
    return {};
}

}  // namespace listener
