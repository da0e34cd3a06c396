#include "fleet/TerminalList.h"

#include "text/Csv.h"
#include "text/FileBytes.h"

#include "device/DeviceAddress.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace fleet {

using text::CsvParse;
using text::CsvRecord;
using text::parseCsv;

namespace {

std::string lowercase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A row of empty or blank cells, as spreadsheets leave at the end of a list.
bool allEmpty(const std::vector<std::string>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return text::trimmedField(f).empty(); });
}

}  // namespace

namespace {

// Where the fields of a row are; unset columns read as empty.
struct Columns {
    std::optional<std::size_t> ip, name, password;
};

// What a spreadsheet copies, and saves as "Unicode text", has tabs between
// its fields (and commas in them): the first line with anything in it
// decides, as a CSV file has no tab there.
char separatorOf(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (line.find_first_not_of(" \t,") != std::string_view::npos)
            return line.find('\t') != std::string_view::npos ? '\t' : ',';
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return ',';
}

// The header row's columns, or the error that stops the list.
std::optional<InputError> readHeader(const CsvRecord& record, Columns& columns)
{
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const std::string column = lowercase(text::trimmedField(record.fields[i]));
        std::optional<std::size_t>* slot = column == "ip"         ? &columns.ip
                                           : column == "password" ? &columns.password
                                           : column == "name"     ? &columns.name
                                                                  : nullptr;
        if (!slot) continue;
        if (*slot) return InputError{record.line, "the column \"" + column + "\" appears twice"};
        *slot = i;
    }
    if (!columns.ip) return InputError{record.line, "the header row has no \"ip\" column"};
    return std::nullopt;
}

bool hasIpColumn(const CsvRecord& record)
{
    return std::any_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& f) { return lowercase(text::trimmedField(f)) == "ip"; });
}

// The terminals of the rows from `record` on.
void readRows(std::vector<CsvRecord>::const_iterator record, std::vector<CsvRecord>::const_iterator end,
              const Columns& columns, TerminalList& list)
{
    const auto field = [](const CsvRecord& r, const std::optional<std::size_t>& column) {
        return column && *column < r.fields.size() ? r.fields[*column] : std::string();
    };
    // Canonical IP to the index of the terminal kept for it.
    std::unordered_map<std::string, std::size_t> seen;
    for (; record != end; ++record) {
        if (allEmpty(record->fields)) continue;
        Terminal terminal;
        terminal.name = text::trimmedField(field(*record, columns.name));
        const std::string password = field(*record, columns.password);
        if (!password.empty()) terminal.password = password;
        terminal.line = record->line;

        ListedAddress address = readListedAddress(text::trimmedField(field(*record, columns.ip)));
        if (address.problem) {
            list.error = InputError{terminal.line, *address.problem};
            return;
        }
        terminal.ip = std::move(address.ip);

        const auto [found, added] = seen.emplace(terminal.ip, list.terminals.size());
        if (!added) {
            const Terminal& first = list.terminals[found->second];
            if (first.password != terminal.password) {
                list.error = InputError{terminal.line, terminal.ip + " is on lines " + std::to_string(first.line) +
                                                           " and " + std::to_string(terminal.line) +
                                                           " with different passwords"};
                return;
            }
            list.duplicates.push_back({terminal.ip, first.line, terminal.line});
            continue;
        }
        list.terminals.push_back(std::move(terminal));
    }
}

// Nothing half-read: a list that stops keeps no terminal.
TerminalList finished(TerminalList list)
{
    if (list.error) {
        list.terminals.clear();
        list.duplicates.clear();
    }
    return list;
}

enum class Header { Required, Optional };

TerminalList readList(std::string_view text, Header header)
{
    TerminalList list;
    const CsvParse csv = parseCsv(text, separatorOf(text));
    if (csv.error) {
        list.error = InputError{csv.error->line, csv.error->message};
        return list;
    }
    auto record = std::find_if(csv.records.begin(), csv.records.end(),
                               [](const CsvRecord& r) { return !allEmpty(r.fields); });
    if (record == csv.records.end()) {
        if (header == Header::Required) list.error = InputError{0, "no header row (the file is empty)"};
        return list;
    }
    if (header == Header::Required || hasIpColumn(*record)) {
        Columns columns;
        if ((list.error = readHeader(*record, columns))) return list;
        readRows(std::next(record), csv.records.end(), columns, list);
    } else {
        readRows(record, csv.records.end(), Columns{0, 1, 2}, list);
    }
    return finished(std::move(list));
}

}  // namespace

ListedAddress readListedAddress(std::string_view ip)
{
    // Other unusable text (a port in it) is left to fail on its own row
    // when it is sent to, as in the window.
    if (ip.empty()) return {std::string(), "the ip is empty"};
    const device::DeviceAddressReading address = device::readDeviceAddress(ip);
    if (address.problem == device::AddressProblem::InvalidIp)
        return {std::string(ip), std::string(device::kInvalidIpAddress) + " \"" + std::string(ip) + "\""};
    // Text that is no address stays as written, and is one terminal as well.
    return {address.address ? address.address->canonical : std::string(ip), std::nullopt};
}

TerminalList parseTerminalList(std::string_view text)
{
    return readList(text, Header::Required);
}

TerminalList parsePastedTerminals(std::string_view text)
{
    return readList(text, Header::Optional);
}

std::string terminalListHeader(const std::vector<std::string>& extraColumns)
{
    std::vector<std::string> columns{"ip", "name", "password"};
    columns.insert(columns.end(), extraColumns.begin(), extraColumns.end());
    return std::string(text::kUtf8Bom) + text::csvRecord(columns);
}

std::string terminalListRecord(std::string_view ip, std::string_view name, const std::optional<std::string>& password,
                               const std::vector<std::string>& extraFields)
{
    std::vector<std::string> fields{std::string(ip), std::string(name), password.value_or("")};
    fields.insert(fields.end(), extraFields.begin(), extraFields.end());
    return text::csvRecord(fields);
}

std::string terminalListCsv(const std::vector<Terminal>& terminals)
{
    std::string bytes = terminalListHeader();
    for (const Terminal& terminal : terminals) bytes += terminalListRecord(terminal.ip, terminal.name, terminal.password);
    return bytes;
}

TerminalList readTerminalFile(const std::string& utf8Path)
{
    const std::optional<text::DecodedFile> file = text::readTextFile(text::pathFromUtf8(utf8Path));
    if (!file) {
        TerminalList list;
        list.error = InputError{0, "cannot read the file"};
        return list;
    }
    return parseTerminalList(file->text);
}

}  // namespace fleet
