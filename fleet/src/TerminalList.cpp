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

// Full-width letters are not folded: the headers a spreadsheet holds are ASCII or Chinese.
const struct {
    const char* header;  // lower case
    ListColumn column;
} kHeaders[] = {
    {"ip", ListColumn::Ip},           {"ip地址", ListColumn::Ip},          {"地址", ListColumn::Ip},
    {"设备ip", ListColumn::Ip},       {"name", ListColumn::Name},          {"名称", ListColumn::Name},
    {"设备名称", ListColumn::Name},   {"位置", ListColumn::Name},          {"password", ListColumn::Password},
    {"密码", ListColumn::Password},   {"设备密码", ListColumn::Password},
};

const char* englishName(ListColumn column)
{
    switch (column) {
    case ListColumn::Ip: return "ip";
    case ListColumn::Name: return "name";
    case ListColumn::Password: return "password";
    }
    return "";
}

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

std::optional<std::size_t>& slotOf(ListColumns& columns, ListColumn column)
{
    switch (column) {
    case ListColumn::Ip: return columns.ip;
    case ListColumn::Name: return columns.name;
    case ListColumn::Password: return columns.password;
    }
    return columns.ip;
}

// "序号、名称、密码": the headers as the user wrote them, for a refusal.
std::string headersFound(const CsvRecord& record, std::string_view separator)
{
    std::string found;
    for (const std::string& field : record.fields) {
        const std::string_view header = text::trimmedField(field);
        if (header.empty()) continue;
        if (!found.empty()) found += separator;
        found += header;
    }
    return found;
}

// The header row's columns, or the error that stops the list.
std::optional<InputError> readHeader(const CsvRecord& record, ListColumns& columns)
{
    columns = ListColumns{{}, std::nullopt, std::nullopt, std::nullopt};
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        columns.headers.emplace_back(text::trimmedField(record.fields[i]));
        const std::optional<ListColumn> column = listColumnOf(record.fields[i]);
        if (!column) continue;
        std::optional<std::size_t>& slot = slotOf(columns, *column);
        if (slot) {
            const std::string first = columns.headers[*slot], second = columns.headers[i];
            return InputError{record.line,
                              "the columns \"" + first + "\" and \"" + second + "\" both name the " +
                                  englishName(*column) + " column",
                              "“" + first + "”和“" + second + "”两列重复，请删除其中一列"};
        }
        slot = i;
    }
    if (!columns.ip) {
        const std::string found = headersFound(record, ", ");
        return InputError{record.line,
                          "the header row has no address column (ip, IP地址, 地址, 设备IP); it has: " +
                              (found.empty() ? std::string("nothing") : found),
                          "标题行中没有地址列（ip、IP、IP地址、地址或设备IP），找到的列为：" +
                              (found.empty() ? std::string("（无）") : headersFound(record, "、"))};
    }
    return std::nullopt;
}

bool hasAddressColumn(const CsvRecord& record)
{
    return std::any_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& f) { return listColumnOf(f) == ListColumn::Ip; });
}

// A row that starts with an address, or with digits and dots meant as one,
// is no header row.
bool startsWithAddress(const CsvRecord& record)
{
    if (record.fields.empty()) return false;
    const device::DeviceAddressReading reading = device::readDeviceAddress(text::trimmedField(record.fields.front()));
    if (reading.problem == device::AddressProblem::InvalidIp) return true;
    return reading.address && reading.address->kind != device::AddressKind::HostName;
}

// ip,name,password, and the columns after them kept without a header.
ListColumns headerlessColumns(const std::vector<CsvRecord>& records)
{
    ListColumns columns;
    std::size_t widest = 0;
    for (const CsvRecord& record : records) widest = std::max(widest, record.fields.size());
    while (columns.headers.size() < widest) columns.headers.emplace_back();
    return columns;
}

// The terminals of the rows from `record` on.
void readRows(std::vector<CsvRecord>::const_iterator record, std::vector<CsvRecord>::const_iterator end,
              const ListColumns& columns, TerminalList& list)
{
    const auto field = [](const CsvRecord& r, const std::optional<std::size_t>& column) {
        return column && *column < r.fields.size() ? r.fields[*column] : std::string();
    };
    const std::vector<std::size_t> others = columns.others();
    // Canonical IP to the index of the terminal kept for it.
    std::unordered_map<std::string, std::size_t> seen;
    for (; record != end; ++record) {
        if (allEmpty(record->fields)) continue;
        Terminal terminal;
        terminal.name = text::trimmedField(field(*record, columns.name));
        const std::string password = field(*record, columns.password);
        if (!password.empty()) terminal.password = password;
        terminal.line = record->line;
        for (const std::size_t other : others) terminal.otherFields.push_back(field(*record, other));

        const std::string typed(text::trimmedField(field(*record, columns.ip)));
        ListedAddress address = readListedAddress(typed);
        if (address.problem) {
            list.error = InputError{terminal.line, *address.problem,
                                    typed.empty() ? "地址为空，请填写终端的 IP 地址或删除这一行"
                                                  : "“" + typed + "”不是有效的 IP 地址，请改正"};
            return;
        }
        terminal.ip = std::move(address.ip);

        const auto [found, added] = seen.emplace(terminal.ip, list.terminals.size());
        if (!added) {
            const Terminal& first = list.terminals[found->second];
            if (first.password != terminal.password) {
                list.error = InputError{terminal.line,
                                        terminal.ip + " is on lines " + std::to_string(first.line) + " and " +
                                            std::to_string(terminal.line) + " with different passwords",
                                        terminal.ip + " 在第 " + std::to_string(first.line) + " 行和第 " +
                                            std::to_string(terminal.line) + " 行的密码不同，请只保留一行"};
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
        list.error = InputError{csv.error->line, csv.error->message,
                                "第 " + std::to_string(csv.error->line) + " 行的引号没有配对，请在表格软件中检查这一行"};
        return list;
    }
    auto record = std::find_if(csv.records.begin(), csv.records.end(),
                               [](const CsvRecord& r) { return !allEmpty(r.fields); });
    if (record == csv.records.end()) {
        if (header == Header::Required)
            list.error = InputError{0, "no header row (the file is empty)", "文件是空的，没有任何终端"};
        return list;
    }
    const bool headerRow =
        hasAddressColumn(*record) || (header == Header::Required && !startsWithAddress(*record));
    if (headerRow) {
        if ((list.error = readHeader(*record, list.columns))) return list;
        readRows(std::next(record), csv.records.end(), list.columns, list);
    } else {
        list.columns = headerlessColumns(csv.records);
        list.headerMissing = header == Header::Required;
        readRows(record, csv.records.end(), list.columns, list);
    }
    return finished(std::move(list));
}

}  // namespace

std::optional<ListColumn> listColumnOf(std::string_view header)
{
    const std::string lower = lowercase(text::trimmedField(header));
    for (const auto& known : kHeaders) {
        if (lower == known.header) return known.column;
    }
    return std::nullopt;
}

std::vector<std::size_t> ListColumns::others() const
{
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i != ip && i != name && i != password) indexes.push_back(i);
    }
    return indexes;
}

std::vector<std::string> ListColumns::otherHeaders() const
{
    std::vector<std::string> texts;
    for (const std::size_t i : others()) texts.push_back(headers[i]);
    return texts;
}

ListedAddress readListedAddress(std::string_view ip)
{
    // Other unusable text (a port in it) is left to fail on its own row
    // when it is sent to, as in the window.
    if (ip.empty()) return {std::string(), "the ip is empty", "地址为空，请填写终端的 IP 地址"};
    const device::DeviceAddressReading address = device::readDeviceAddress(ip);
    if (address.problem == device::AddressProblem::InvalidIp)
        return {std::string(ip), std::string(device::kInvalidIpAddress) + " \"" + std::string(ip) + "\"",
                "“" + std::string(ip) + "”不是有效的 IP 地址，请检查：四段数字，每段 0-255，以点分隔"};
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

std::string terminalListCsv(const std::vector<Terminal>& terminals, const ListColumns& columns)
{
    // A name or password typed into a list whose file had no such column
    // gets one, after the file's own.
    ListColumns written = columns;
    const bool anyName = std::any_of(terminals.begin(), terminals.end(), [](const Terminal& t) { return !t.name.empty(); });
    const bool anyPassword = std::any_of(terminals.begin(), terminals.end(), [](const Terminal& t) { return t.password.has_value(); });
    if (!written.ip) {
        written.ip = written.headers.size();
        written.headers.emplace_back("ip");
    }
    if (!written.name && anyName) {
        written.name = written.headers.size();
        written.headers.emplace_back("name");
    }
    if (!written.password && anyPassword) {
        written.password = written.headers.size();
        written.headers.emplace_back("password");
    }
    const std::vector<std::size_t> others = columns.others();
    std::string bytes = std::string(text::kUtf8Bom) + text::csvRecord(written.headers);
    std::vector<std::string> fields(written.headers.size());
    for (const Terminal& terminal : terminals) {
        for (std::size_t k = 0; k < others.size(); ++k)
            fields[others[k]] = k < terminal.otherFields.size() ? terminal.otherFields[k] : std::string();
        fields[*written.ip] = terminal.ip;
        if (written.name) fields[*written.name] = terminal.name;
        if (written.password) fields[*written.password] = terminal.password.value_or("");
        bytes += text::csvRecord(fields);
    }
    return bytes;
}

TerminalList readTerminalFile(const std::string& utf8Path)
{
    const std::optional<text::DecodedFile> file = text::readTextFile(text::pathFromUtf8(utf8Path));
    if (!file) {
        TerminalList list;
        list.error = InputError{0, "cannot read the file", "无法读取文件，请检查它是否存在、是否被其他程序占用"};
        return list;
    }
    return parseTerminalList(file->text);
}

}  // namespace fleet
