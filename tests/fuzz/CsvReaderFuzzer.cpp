// The CSV reader under the terminal list and the report a retry reads back.

#include "FuzzCheck.h"
#include "text/Csv.h"
#include "fleet/Report.h"
#include "fleet/TerminalList.h"
#include "text/FileEncoding.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = text::decodeFileBytes(bytes).text;

    // What reads without error is written back and read again to the same
    // fields; an error names a line of the text.
    const text::CsvParse parse = text::parseCsv(text);
    if (parse.error) {
        std::size_t lines = 1;
        for (const char c : text) lines += c == '\n' || c == '\r';
        FUZZ_CHECK(parse.error->line >= 1 && parse.error->line <= lines);
    } else {
        std::string written;
        for (const text::CsvRecord& record : parse.records) written += text::csvRecord(record.fields);
        const text::CsvParse again = text::parseCsv(written);
        FUZZ_CHECK(!again.error);
        FUZZ_CHECK(again.records.size() == parse.records.size());
        for (std::size_t i = 0; i < parse.records.size(); ++i)
            FUZZ_CHECK(again.records[i].fields == parse.records[i].fields);
    }

    // A terminal list keeps each IP once, without blanks around it.
    const fleet::TerminalList list = fleet::parseTerminalList(text);
    std::set<std::string> ips;
    for (const fleet::Terminal& terminal : list.terminals) {
        if (terminal.ip.empty()) continue;
        FUZZ_CHECK(terminal.ip.front() != ' ' && terminal.ip.back() != ' ');
        FUZZ_CHECK(ips.insert(terminal.ip).second);
        FUZZ_CHECK(!terminal.password || !terminal.password->empty());
    }

    const fleet::ReportParse report = fleet::parseReport(text);
    if (!report.error) {
        const fleet::SettingList all = fleet::parseSettingList("password,all").settings;
        const fleet::RetryPlan plan = fleet::planRetry(report.rows, list.terminals, {all, all});
        for (const fleet::TerminalJob& job : plan.jobs) FUZZ_CHECK(!job.settings.empty());
        FUZZ_CHECK(plan.carried.size() <= report.rows.size());
    }
    return 0;
}
