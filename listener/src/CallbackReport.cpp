#include "listener/CallbackReport.h"

#include "PathText.h"
#include "listener/LocalTime.h"

#include <fstream>

namespace listener {

std::string csvField(const std::string& value) {
    std::string text = value;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        text.insert(text.begin(), '\'');
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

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
    std::string text = "\xEF\xBB\xBF" "ip,name,first,last,count,refused,paths,expected\r\n";
    for (const SenderRecord& row : rows) {
        std::string paths;
        for (const auto& [path, count] : row.paths) {
            if (!paths.empty()) paths += ';';
            paths += path + "=" + std::to_string(count);
        }
        text += csvField(row.ip) + ',' + csvField(row.name) + ',' +
                (row.first ? formatLocalDateTime(*row.first) : std::string()) + ',' +
                (row.last ? formatLocalDateTime(*row.last) : std::string()) + ',' + std::to_string(row.count) +
                ',' + std::to_string(row.refused) + ',' + csvField(paths) + ',' + (row.expected ? "yes" : "no") + "\r\n";
    }
    return text;
}

std::string writeCallbackReport(const std::filesystem::path& file, const std::vector<SenderRecord>& rows) {
    const std::string text = formatCallbackReport(rows);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return "cannot write the report " + pathText(file);
    return {};
}

}  // namespace listener
