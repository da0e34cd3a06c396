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

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// A row of empty or blank cells, as spreadsheets leave at the end of a list.
bool allEmpty(const std::vector<std::string>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return trimmed(f).empty(); });
}

}  // namespace

TerminalList parseTerminalList(std::string_view text)
{
    TerminalList list;
    CsvParse csv = parseCsv(text);
    if (csv.error) {
        list.error = InputError{csv.error->line, csv.error->message};
        return list;
    }
    auto record = std::find_if(csv.records.begin(), csv.records.end(),
                               [](const CsvRecord& r) { return !allEmpty(r.fields); });
    if (record == csv.records.end()) {
        list.error = InputError{0, "no header row (the file is empty)"};
        return list;
    }

    std::optional<std::size_t> ipColumn, passwordColumn, nameColumn;
    for (std::size_t i = 0; i < record->fields.size(); ++i) {
        const std::string column = lowercase(trimmed(record->fields[i]));
        std::optional<std::size_t>* slot = column == "ip"         ? &ipColumn
                                           : column == "password" ? &passwordColumn
                                           : column == "name"     ? &nameColumn
                                                                  : nullptr;
        if (!slot) continue;
        if (*slot) {
            list.error = InputError{record->line, "the column \"" + column + "\" appears twice"};
            return list;
        }
        *slot = i;
    }
    if (!ipColumn) {
        list.error = InputError{record->line, "the header row has no \"ip\" column"};
        return list;
    }

    const auto field = [](const CsvRecord& r, const std::optional<std::size_t>& column) {
        return column && *column < r.fields.size() ? r.fields[*column] : std::string();
    };
    // Canonical IP to the index of the terminal kept for it.
    std::unordered_map<std::string, std::size_t> seen;
    for (++record; record != csv.records.end(); ++record) {
        if (allEmpty(record->fields)) continue;
        Terminal terminal;
        terminal.ip = trimmed(field(*record, ipColumn));
        terminal.name = trimmed(field(*record, nameColumn));
        const std::string password = field(*record, passwordColumn);
        if (!password.empty()) terminal.password = password;
        terminal.line = record->line;

        // Other unusable text (a port in it) is left to fail on its own row
        // when it is sent to, as in the window.
        if (terminal.ip.empty()) {
            list.error = InputError{terminal.line, "the ip is empty"};
            return list;
        }
        const device::DeviceAddressReading address = device::readDeviceAddress(terminal.ip);
        if (address.problem == device::AddressProblem::InvalidIp) {
            list.error = InputError{terminal.line, std::string(device::kInvalidIpAddress) + " \"" + terminal.ip + "\""};
            return list;
        }
        // Text that is no address stays as written, and is one terminal as well.
        if (address.address) terminal.ip = address.address->canonical;

        const auto [found, added] = seen.emplace(terminal.ip, list.terminals.size());
        if (!added) {
            const Terminal& first = list.terminals[found->second];
            if (first.password != terminal.password) {
                list.error = InputError{terminal.line, terminal.ip + " is on lines " + std::to_string(first.line) +
                                                           " and " + std::to_string(terminal.line) +
                                                           " with different passwords"};
                return list;
            }
            list.duplicates.push_back({terminal.ip, first.line, terminal.line});
            continue;
        }
        list.terminals.push_back(std::move(terminal));
    }
    return list;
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
