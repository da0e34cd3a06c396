#pragma once
// The list of terminals for a batch run: a CSV file with a header row and the
// columns ip (required), password and name (optional) in any order, names in
// any letter case. Other columns are ignored. Fields are separated by commas,
// or by tabs when the first line holds a tab (what spreadsheets
// save as "Unicode text" and copy to the clipboard).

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
};

struct InputError {
    std::size_t line = 0;  // 0: the error is not on one line
    std::string message;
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
};

// How the list reads the address of a row (blanks already taken off).
struct ListedAddress {
    std::string ip;                      // as Terminal::ip keeps it
    std::optional<std::string> problem;  // why the row stops the list
};
ListedAddress readListedAddress(std::string_view ip);

// Parses the UTF-8 text of the file. Rows with every field empty or blank are skipped;
// the ip and name fields lose blanks at both ends, a password is kept as written.
// Addresses are read as device::readDeviceAddress reads them: digits and dots
// that are no IPv4 address stop the list with an error on their line, and so
// does one terminal named twice with different passwords.
// A list that stops with an error holds no terminal.
TerminalList parseTerminalList(std::string_view text);

// Rows pasted from a spreadsheet or typed: with a header row as in the file,
// or without one as ip[,name[,password]] (tabs or commas). An empty text is
// an empty list.
TerminalList parsePastedTerminals(std::string_view text);

// The list file as this program writes it: UTF-8 with a byte order mark, the
// header ip,name,password (then `extraColumns`), one record per terminal;
// an unset password is an empty field.
std::string terminalListHeader(const std::vector<std::string>& extraColumns = {});
std::string terminalListRecord(std::string_view ip, std::string_view name, const std::optional<std::string>& password,
                               const std::vector<std::string>& extraFields = {});
std::string terminalListCsv(const std::vector<Terminal>& terminals);

// Reads the file (UTF-8 with or without byte order mark, UTF-16LE with one,
// or GBK as spreadsheets on Chinese Windows save it) and parses it.
TerminalList readTerminalFile(const std::string& utf8Path);

}  // namespace fleet
