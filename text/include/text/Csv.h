#pragma once
// Comma-separated values as RFC 4180 has them: fields in double quotes may
// hold commas, doubled quotes and line breaks. Records end in CR LF, LF or a
// lone CR. Blanks around a quoted field are dropped; anything else outside
// its quotes, and a quote inside an unquoted field, is malformed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

struct CsvRecord {
    std::vector<std::string> fields;
    std::size_t line = 0;  // the line the record starts on, from 1
};

struct CsvError {
    std::size_t line = 0;
    std::string message;
};

struct CsvParse {
    std::vector<CsvRecord> records;
    std::optional<CsvError> error;  // set: records holds what came before it
};

// `separator` '\t' reads what spreadsheets copy and save as "text": the same
// quoting, fields between tabs.
CsvParse parseCsv(std::string_view text, char separator = ',');

// How cells are written.
enum class CsvCells {
    AsIs,
    // For files people open in a spreadsheet: a cell it would read as a
    // formula (starting with =, +, -, @, tab or CR) gets a leading
    // apostrophe, and the controls that hide or reorder text (C0 controls
    // but tab, CR and LF, DEL, and the bidirectional marks, embeddings,
    // overrides and isolates) are written as \xNN and \uXXXX escapes, as the
    // console shows them.
    SpreadsheetSafe,
};

// One field as written: quoted when it holds a comma, a quote, a line break
// or blanks at either end.
std::string csvField(std::string_view value, CsvCells cells = CsvCells::AsIs);

// Fields joined into one record, ended with CR LF.
std::string csvRecord(const std::vector<std::string>& fields, CsvCells cells = CsvCells::AsIs);

// A cell read back from a SpreadsheetSafe file: without the apostrophe that
// disarmed a formula.
std::string spreadsheetCellValue(std::string_view field);

// `field` without the spaces and tabs at either end.
std::string_view trimmedField(std::string_view field);

}  // namespace text
