#pragma once
// A line-based INI editor that changes only the lines it must. The rules are
// written down at the top of IniDocument.cpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class IniDocument {
public:
    // Decodes the bytes of a file as found on disk (UTF-8 with or without a
    // byte order mark, UTF-16LE with its mark, or the Chinese ANSI code page).
    static IniDocument fromFileBytes(std::string_view bytes);

    // The bytes to write back: UTF-8, with a UTF-8 byte order mark exactly when
    // the file had one.
    std::string toFileBytes() const;

    // The value of the first key named key in the first section named section;
    // nullopt when either is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces that value, or adds the key (and its section) when missing.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string text;    // without its line end
        std::string ending;  // "\n", "\r\n", or "" for a last line without one
    };
    struct Lookup {
        std::optional<std::size_t> header;   // the section line
        std::optional<std::size_t> key;      // the key line
        std::optional<std::size_t> lastKey;  // last key line of the section
    };

    Lookup find(std::string_view section, std::string_view key) const;
    void insertLine(std::size_t position, std::string text);

    std::vector<Line> lines_;
    std::string newline_;
    bool utf8Bom_ = false;
};

}  // namespace settings
