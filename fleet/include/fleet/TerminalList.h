#pragma once
// The list of terminals for a batch run: a CSV file with a header row and the
// columns ip (required), password and name (optional) in any order, names in
// any letter case. Other columns are ignored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

struct Terminal {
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

struct TerminalList {
    std::vector<Terminal> terminals;
    // IPs that appear more than once; each terminal is kept at its first row.
    std::vector<std::string> duplicateIps;
    std::optional<InputError> error;
};

// Parses the UTF-8 text of the file. Rows with every field empty or blank are skipped;
// the ip and name fields lose blanks at both ends, a password is kept as written.
TerminalList parseTerminalList(std::string_view text);

// Reads the file (UTF-8 with or without byte order mark, UTF-16LE with one,
// or GBK as spreadsheets on Chinese Windows save it) and parses it.
TerminalList readTerminalFile(const std::string& utf8Path);

}  // namespace fleet
