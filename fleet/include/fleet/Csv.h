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

namespace fleet {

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

CsvParse parseCsv(std::string_view text);

// One field as written: quoted when it holds a comma, a quote, a line break
// or blanks at either end.
std::string csvField(std::string_view value);

// Fields joined into one record, ended with CR LF.
std::string csvRecord(const std::vector<std::string>& fields);

}  // namespace fleet
