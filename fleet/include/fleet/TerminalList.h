#pragma once
// The list of terminals for a batch run: a CSV file with a header row naming
// the address column (required), the name and the password columns
// (optional), in any order; listColumnOf() says which headers name them.
// Other columns are kept with each row and written back, not used. A file
// whose first row is an address has no header row: its columns are read as
// ip,name,password. Fields are separated by commas, or by tabs when the
// first line holds a tab (what spreadsheets save as "Unicode text" and copy
// to the clipboard).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

struct Terminal {
    // The canonical form ("192.168.1.21" for "192.168.1.021"), or a host
    // name as written; empty or unusable text stays as written and fails
    // when it is sent to.
    std::string ip;
    std::string name;
    // Unset: the password from the settings file.
    std::optional<std::string> password;
    std::size_t line = 0;
    // The fields of the list's other columns (ListColumns::others()), in
    // their order; missing ones are empty.
    std::vector<std::string> otherFields = {};
};

struct InputError {
    std::size_t line = 0;  // 0: the error is not on one line
    std::string message;
    // The same for the batch window, in Chinese; empty where none was made.
    std::string chineseMessage = {};
};

enum class ListColumn { Ip, Name, Password };

// The column a header names: ip/IP/IP地址/地址/设备IP, name/名称/设备名称/位置,
// password/密码/设备密码, letter case and blanks around it ignored.
std::optional<ListColumn> listColumnOf(std::string_view header);

// The columns of a list as read, in the file's order, and which of them the
// list uses. A list that was read from no file has ip,name,password.
struct ListColumns {
    std::vector<std::string> headers{"ip", "name", "password"};
    std::optional<std::size_t> ip = 0, name = 1, password = 2;

    // The indexes of the columns the list keeps but does not use.
    std::vector<std::size_t> others() const;
    std::vector<std::string> otherHeaders() const;
    bool operator==(const ListColumns&) const = default;
};

// A row naming a terminal an earlier row already named (the same password too).
struct DuplicateTerminal {
    std::string ip;  // canonical
    std::size_t firstLine = 0;  // the row that is kept
    std::size_t line = 0;       // the row that is left out
};

struct TerminalList {
    std::vector<Terminal> terminals;
    // Each terminal is kept at its first row; one entry per row left out.
    std::vector<DuplicateTerminal> duplicates;
    std::optional<InputError> error;
    ListColumns columns = {};
    // The first row was an address: the columns were taken as ip,name,password.
    bool headerMissing = false;
};

// How the list reads the address of a row (blanks already taken off).
struct ListedAddress {
    std::string ip;                      // as Terminal::ip keeps it
    std::optional<std::string> problem;  // why the row stops the list
    std::string chineseProblem = {};     // the same for the batch window
};
ListedAddress readListedAddress(std::string_view ip);

// Parses the UTF-8 text of the file. A header row without an address column
// stops the list, naming the headers it holds. Rows with every field empty or blank are skipped;
// the ip and name fields lose blanks at both ends, a password is kept as written.
// Addresses are read as device::readDeviceAddress reads them: digits and dots
// that are no IPv4 address stop the list with an error on their line, and so
// does one terminal named twice with different passwords.
// A list that stops with an error holds no terminal.
TerminalList parseTerminalList(std::string_view text);

// Rows pasted from a spreadsheet or typed: with a header row as in the file,
// or without one (no header names an address column) as
// ip[,name[,password]] (tabs or commas). An empty text is an empty list.
TerminalList parsePastedTerminals(std::string_view text);

// The list file as this program writes it: UTF-8 with a byte order mark, the
// header ip,name,password (then `extraColumns`), one record per terminal;
// an unset password is an empty field.
std::string terminalListHeader(const std::vector<std::string>& extraColumns = {});
std::string terminalListRecord(std::string_view ip, std::string_view name, const std::optional<std::string>& password,
                               const std::vector<std::string>& extraFields = {});
// With `columns` the file keeps the columns it was read with, in their
// place, under their headers; a name or password column it lacked comes last.
std::string terminalListCsv(const std::vector<Terminal>& terminals, const ListColumns& columns = {});

// Reads the file (UTF-8 with or without byte order mark, UTF-16LE with one,
// or GBK as spreadsheets on Chinese Windows save it) and parses it.
TerminalList readTerminalFile(const std::string& utf8Path);

}  // namespace fleet
