/*
 * Parses separated text into records and writes fields and records back as CSV. Reading is a
 * single forward pass: CsvReader keeps one position and one line number, which its methods advance
 * together, and the first error ends the pass. Writing quotes a field only when its content calls
 * for it, and can first make the value harmless to look at in a spreadsheet by escaping controls
 * and prefixing formula starts with an apostrophe. The parser takes its separator from the caller,
 * while the writer puts commas between fields and CR LF after each record.
 */
#include "text/Csv.h"

#include "text/Utf8.h"

#include <cstdint>
#include <cstdio>

namespace text {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Shared by spreadsheetSafe, which adds the apostrophe, and spreadsheetCellValue, which removes
// it; both must use the same set or values change on the way back.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

bool isBidiControl(char32_t cp)
{
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// The cell with its hiding controls escaped and a formula disarmed.
std::string spreadsheetSafe(std::string_view value)
{
    std::string cell;
    // Only the first character decides, so "-5" becomes "'-5" while "3-5" stays as it is.
    if (!value.empty() && kFormulaStarts.find(value.front()) != std::string_view::npos) cell += '\'';
    for (std::size_t at = 0; at < value.size();) {
        const auto byte = static_cast<unsigned char>(value[at]);
        char escape[16];
        // Tab, CR and LF pass through unescaped; csvField quotes a cell that holds a line break.
        if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            cell += escape;
            ++at;
            continue;
        }
        const Utf8Sequence sequence = utf8SequenceAt(value, at);
        const std::string_view bytes = value.substr(at, sequence.length);
        if (sequence.wellFormed && isBidiControl(utf8CodePoint(bytes))) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(utf8CodePoint(bytes)));
            cell += escape;
        } else {
            // Malformed bytes are copied unchanged, since only well-formed sequences can be tested
            // for a direction control.
            cell += bytes;
        }
        at += sequence.length;
    }
    return cell;
}

// Good for one read() per object, as the position never goes back. It holds only a view, so the
// text must outlive it.
class CsvReader {
public:
    CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

    CsvParse read()
    {
        CsvParse parse;
        while (at_ < text_.size()) {
            CsvRecord record;
            // Taken before the fields are read, because a line break inside quotes advances line_.
            // After a first record spanning two lines, the next one is numbered 3.
            record.line = line_;
            for (;;) {
                std::optional<std::string> field = readField(parse);
                // Earlier records stay in the result beside the error; the unfinished one is
                // dropped.
                if (!field) return parse;
                record.fields.push_back(std::move(*field));
                if (at_ < text_.size() && text_[at_] == separator_) {
                    // The loop then reads another field even at the end of the text, so "a," gives
                    // two fields, the second empty.
                    ++at_;
                    continue;
                }
                // An empty line yields a record with one empty field, but a final line break
                // starts no further record.
                skipLineBreak();
                break;
            }
            parse.records.push_back(std::move(record));
        }
        return parse;
    }

private:
    // Reads one field and stops in front of the comma or line break after it.
    std::optional<std::string> readField(CsvParse& parse)
    {
        // Looks past blanks for an opening quote without moving at_, so an unquoted field keeps
        // its leading blanks.
        std::size_t start = at_;
        while (start < text_.size() && isBlankHere(text_[start])) ++start;
        if (start < text_.size() && text_[start] == '"') {
            at_ = start;
            return readQuoted(parse);
        }
        std::string field;
        while (at_ < text_.size() && !endsField(text_[at_])) {
            if (text_[at_] == '"') {
                fail(parse, line_, "a quote inside an unquoted field (put the whole field in quotes "
                                   "and double the quote)");
                return std::nullopt;
            }
            field += text_[at_++];
        }
        return field;
    }

    std::optional<std::string> readQuoted(CsvParse& parse)
    {
        // An unclosed quote is noticed only at the end of the text, so the error names the line
        // where the field opened.
        const std::size_t openedOn = line_;
        ++at_;  // the opening quote
        std::string field;
        for (;;) {
            if (at_ >= text_.size()) {
                fail(parse, openedOn, "a quoted field is never closed");
                return std::nullopt;
            }
            const char c = text_[at_];
            if (c == '"') {
                // A doubled quote stands for one quote in the field; a single one closes it.
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    field += '"';
                    at_ += 2;
                    continue;
                }
                ++at_;
                break;
            }
            if (c == '\r' || c == '\n') {
                // Line breaks inside quotes belong to the field, as written.
                if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') field += text_[at_++];
                // Counted once for CR LF: the CR is already copied, and the LF is appended below.
                ++line_;
            }
            field += text_[at_++];
        }
        while (at_ < text_.size() && isBlankHere(text_[at_])) ++at_;
        if (at_ < text_.size() && !endsField(text_[at_])) {
            fail(parse, line_, "text after the closing quote of a field");
            return std::nullopt;
        }
        return field;
    }

    bool endsField(char c) const { return c == separator_ || c == '\r' || c == '\n'; }
    // A tab that separates fields is no blank around one.
    bool isBlankHere(char c) const { return c != separator_ && isBlank(c); }

    void skipLineBreak()
    {
        if (at_ >= text_.size()) return;
        // CR LF, a lone CR and a lone LF each count as one line.
        if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++at_;
        ++at_;
        ++line_;
    }

    static void fail(CsvParse& parse, std::size_t line, std::string message)
    {
        parse.error = CsvError{line, std::move(message)};
    }

    std::string_view text_;
    char separator_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

CsvParse parseCsv(std::string_view text, char separator)
{
    return CsvReader(text, separator).read();
}

std::string csvField(std::string_view value, CsvCells cells)
{
    // The value is made safe before quoting, so the quote rules see the final cell: =A1,B1 becomes
    // "'=A1,B1" with the quotes around it.
    if (cells == CsvCells::SpreadsheetSafe) return csvField(spreadsheetSafe(value));
    // Blanks at either end also call for quotes, so that readers which trim unquoted fields keep
    // them.
    const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!value.empty() && (isBlank(value.front()) || isBlank(value.back())));
    if (!quote) return std::string(value);
    std::string field = "\"";
    for (const char c : value) {
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    return field;
}

// An empty list gives a bare line break, which parseCsv reads back as one empty field.
std::string csvRecord(const std::vector<std::string>& fields, CsvCells cells)
{
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) record += ',';
        record += csvField(fields[i], cells);
    }
    record += "\r\n";
    return record;
}

// Drops the apostrophe only before a formula start: '=A1 becomes =A1, while 'abc keeps it. Escapes
// written for controls stay as text.
std::string spreadsheetCellValue(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '\'' && kFormulaStarts.find(field[1]) != std::string_view::npos)
        field.remove_prefix(1);
    return std::string(field);
}

// The result is a view into the caller's characters and lives no longer than they do.
std::string_view trimmedField(std::string_view field)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!field.empty() && blank(field.front())) field.remove_prefix(1);
    while (!field.empty() && blank(field.back())) field.remove_suffix(1);
    return field;
}

}  // namespace text
