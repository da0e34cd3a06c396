// Rules of the settings file editor.
//
// Lines. The text is split at LF; a CR right before the LF belongs to the line
// end. Every line keeps its own end (LF or CRLF). A line that an edit adds takes
// the end of the first line that has one, or the platform's (CRLF on Windows,
// LF elsewhere) in a file without any. A lone CR is part of a line's text.
// Adding a line after a last line that has no line end gives that line one.
//
// Kinds of line, judged after the blanks (spaces, tabs) at its start:
//   ';' or '#' first: a comment, never a key, even when it holds a '='.
//   '[' first and a ']' later: a section line. The name is the text between
//     '[' and the first ']'; text after the ']' is ignored.
//   a '=' anywhere: a key line. The name is the text before the first '=', the
//     value the text after it. A value wrapped in double quotes loses that one
//     pair of quotes. There are no end-of-line comments: a ';' after the '='
//     is part of the value.
//   anything else, blank lines included: kept, never read.
// Blanks around names and values are ignored. A section runs from its section
// line to the next section line; key lines before the first section line
// belong to no section and are never read.
//
// Names match when they are equal once ASCII letters are folded to lower case;
// every other character, Chinese names included, must match byte for byte.
// Of two like-named sections only the first counts, for reading and writing:
// keys in the later one are ignored. Of two like-named keys in that section
// the first counts, and a write changes only that line.
//
// Writing a value replaces the text after the '=' (and the blanks right after
// it) of the key line that counts; the key's own spelling and spacing stay. A
// value with blanks at either end, or itself wrapped in double quotes, is
// written inside double quotes so that it reads back unchanged. A line-based
// file cannot hold a line break inside a value: CR and LF are written as blanks.
// A missing key goes right after the last key line of its section (right
// after the section line when it has no key), so comments and blank lines
// that close the section stay where they are. A missing section is added at
// the end of the file, as its section line and then the key line, with no
// blank line in between or before.
//
// Encoding. Text is UTF-8 and a UTF-8 byte order mark is kept as found. A file
// that starts with a UTF-16LE byte order mark is read as UTF-16LE. Any other
// file that is not valid UTF-8 is read in the Chinese ANSI code page (GBK,
// code page 936), which older Windows tools wrote. Both are written back as
// UTF-8 without a byte order mark: every file this editor writes is UTF-8, and
// every line but the edited ones says what it said before.

#include "settings/IniDocument.h"

#include "text/FileEncoding.h"

#include <algorithm>

namespace settings {

namespace {


#ifdef _WIN32
constexpr std::string_view platformNewline = "\r\n";
#else
constexpr std::string_view platformNewline = "\n";
#endif

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::size_t equals = 0;  // position of the '=' in a key line
};

ParsedLine parseLine(std::string_view line)
{
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == ';' || content.front() == '#')
        return {};
    if (content.front() == '[') {
        const std::size_t close = content.find(']');
        if (close == std::string_view::npos)
            return {};
        return {LineKind::Section, trim(content.substr(1, close - 1))};
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {};
    return {LineKind::Key, trim(line.substr(0, equals)), equals};
}

std::string_view rawValue(std::string_view line, std::size_t equals)
{
    std::string_view value = trim(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string encodeValue(std::string_view value)
{
    std::string text(value);
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    const bool needsQuotes = !text.empty()
        && (isBlank(text.front()) || isBlank(text.back())
            || (text.size() >= 2 && text.front() == '"' && text.back() == '"'));
    return needsQuotes ? '"' + text + '"' : text;
}

}  // namespace

IniDocument IniDocument::fromFileBytes(std::string_view bytes)
{
    IniDocument doc;
    const text::DecodedFile decoded = text::decodeFileBytes(bytes);
    doc.utf8Bom_ = decoded.encoding == text::FileEncoding::Utf8WithBom;
    const std::string& content = decoded.text;

    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lf = content.find('\n', start);
        Line line;
        if (lf == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            const bool crlf = lf > start && content[lf - 1] == '\r';
            line.text = content.substr(start, lf - start - (crlf ? 1 : 0));
            line.ending = crlf ? "\r\n" : "\n";
            start = lf + 1;
        }
        if (doc.newline_.empty())
            doc.newline_ = line.ending;
        doc.lines_.push_back(std::move(line));
    }
    if (doc.newline_.empty())
        doc.newline_ = platformNewline;
    return doc;
}

std::string IniDocument::toFileBytes() const
{
    // Text that itself starts with U+FEFF (a UTF-16 file with two marks) needs
    // a mark in front, or the next read would take its U+FEFF for the mark.
    const bool textLooksLikeBom = !lines_.empty() && lines_.front().text.starts_with(text::kUtf8Bom);
    std::string bytes = utf8Bom_ || textLooksLikeBom ? std::string(text::kUtf8Bom) : std::string();
    for (const Line& line : lines_)
        bytes += line.text + line.ending;
    return bytes;
}

IniDocument::Lookup IniDocument::find(std::string_view section, std::string_view key) const
{
    Lookup found;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine parsed = parseLine(lines_[i].text);
        if (parsed.kind == LineKind::Section) {
            if (found.header)
                break;  // the first like-named section has ended
            if (sameName(parsed.name, section))
                found.header = i;
        } else if (parsed.kind == LineKind::Key && found.header) {
            found.lastKey = i;
            if (!found.key && sameName(parsed.name, key))
                found.key = i;
        }
    }
    return found;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const
{
    const Lookup found = find(section, key);
    if (!found.key)
        return std::nullopt;
    const std::string& line = lines_[*found.key].text;
    return std::string(rawValue(line, parseLine(line).equals));
}

void IniDocument::setValue(std::string_view section, std::string_view key,
                           std::string_view value)
{
    const Lookup found = find(section, key);
    if (found.key) {
        std::string& line = lines_[*found.key].text;
        std::size_t keep = parseLine(line).equals + 1;
        while (keep < line.size() && isBlank(line[keep]))
            ++keep;
        line = line.substr(0, keep) + encodeValue(value);
        return;
    }
    const std::string keyLine = std::string(key) + '=' + encodeValue(value);
    if (found.header) {
        insertLine(found.lastKey.value_or(*found.header) + 1, keyLine);
        return;
    }
    insertLine(lines_.size(), '[' + std::string(section) + ']');
    insertLine(lines_.size(), keyLine);
}

void IniDocument::insertLine(std::size_t position, std::string text)
{
    if (position > 0 && lines_[position - 1].ending.empty())
        lines_[position - 1].ending = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position),
                  Line{std::move(text), newline_});
}

}  // namespace settings
