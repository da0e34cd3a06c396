// The CSV reader: RFC 4180 quoting, line breaks inside quotes, and the line
// number of what is malformed.

#include "text/Csv.h"

#include <gtest/gtest.h>

namespace text {
namespace {

using Fields = std::vector<std::string>;

struct GoodCase {
    const char* name;
    std::string text;
    std::vector<Fields> records;
    std::vector<std::size_t> lines;
};

TEST(CsvTest, ReadsWellFormedText)
{
    const std::vector<GoodCase> cases{
        {"Plain", "ip,name\n1,a\n", {{"ip", "name"}, {"1", "a"}}, {1, 2}},
        {"NoFinalLineBreak", "ip,name\r\n1,a", {{"ip", "name"}, {"1", "a"}}, {1, 2}},
        {"LoneCarriageReturns", "ip\r1\r2", {{"ip"}, {"1"}, {"2"}}, {1, 2, 3}},
        {"EmptyFields", ",,\n", {{"", "", ""}}, {1}},
        {"CommaAndQuoteInQuotes", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}, {1}},
        {"EmptyQuoted", "\"\",x\n", {{"", "x"}}, {1}},
        // A record that spans lines starts a line count that goes on after it.
        {"LineBreaksInQuotes", "ip,name\n1,\"Lobby\r\nEast\nWing\"\n2,b\n",
         {{"ip", "name"}, {"1", "Lobby\r\nEast\nWing"}, {"2", "b"}}, {1, 2, 5}},
        {"BlanksAroundQuotedDropped", "1, \"a b\" ,2\n", {{"1", "a b", "2"}}, {1}},
        {"BlanksInUnquotedKept", " 1 ,a\n", {{" 1 ", "a"}}, {1}},
        {"Chinese", "名称\n大厅\n", {{"名称"}, {"大厅"}}, {1, 2}},
        {"EmptyLine", "a\n\nb\n", {{"a"}, {""}, {"b"}}, {1, 2, 3}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvParse parse = parseCsv(c.text);
        ASSERT_FALSE(parse.error) << parse.error->message;
        ASSERT_EQ(parse.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(parse.records[i].fields, c.records[i]);
            EXPECT_EQ(parse.records[i].line, c.lines[i]);
        }
    }
}

// What a spreadsheet copies: fields between tabs, quoted as in CSV, commas
// plain text, and an empty cell still a field.
TEST(CsvTest, ReadsTabSeparatedText)
{
    const std::vector<GoodCase> cases{
        {"Plain", "ip\tname\r\n1\ta, b\r\n", {{"ip", "name"}, {"1", "a, b"}}, {1, 2}},
        {"EmptyCells", "1\t\t\n", {{"1", "", ""}}, {1}},
        {"QuotedWithTabAndBreak", "1\t\"a\tb\nc\"\t x \n2\n", {{"1", "a\tb\nc", " x "}, {"2"}}, {1, 3}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvParse parse = parseCsv(c.text, '\t');
        ASSERT_FALSE(parse.error) << parse.error->message;
        ASSERT_EQ(parse.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(parse.records[i].fields, c.records[i]);
            EXPECT_EQ(parse.records[i].line, c.lines[i]);
        }
    }
}

TEST(CsvTest, MalformedTextNamesItsLine)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
    } cases[] = {
        {"QuoteInsideUnquoted", "ip\n127.0.0.2\n127.0.\"0.3\n", 3},
        {"TextAfterClosingQuote", "ip,name\n1,\"a\"b\n", 2},
        // An unclosed quote is reported where it opened, not at the end.
        {"NeverClosed", "ip,name\n1,a\n2,\"b\n3,c\n4,d\n", 3},
        {"AfterMultiLineField", "ip,name\n1,\"a\nb\"\n2,x\"y\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvParse parse = parseCsv(c.text);
        ASSERT_TRUE(parse.error);
        EXPECT_EQ(parse.error->line, c.line);
        EXPECT_FALSE(parse.error->message.empty());
    }
}

TEST(CsvTest, WrittenFieldsReadBackUnchanged)
{
    const Fields fields{"plain", "", "a,b", "say \"hi\"", "two\r\nlines", "lone\nbreak", " blank ",
                        "中文", "\"", "Socket Error # 10061\r\nConnection refused.\n连接失败"};
    const std::string text = csvRecord(fields) + csvRecord({"next"});
    const CsvParse parse = parseCsv(text);
    ASSERT_FALSE(parse.error);
    ASSERT_EQ(parse.records.size(), 2u);
    EXPECT_EQ(parse.records[0].fields, fields);
    EXPECT_EQ(parse.records[1].fields, Fields{"next"});
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField("a\"b"), "\"a\"\"b\"");
}

// Cells for a spreadsheet: what it would run as a formula is disarmed, and
// controls that hide or reorder text are shown as escapes.
TEST(CsvTest, SpreadsheetSafeCells)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"", ""},
        {"a=b", "a=b"},
        {"bell\x07 esc\x1b[31m del\x7f", "bell\\x07 esc\\x1B[31m del\\x7F"},
        {"tab\tkept", "tab\tkept"},
        {"\xE2\x80\xAE" "evil\xE2\x81\xA6x\xE2\x80\x8F\xD8\x9C", "\\u202Eevil\\u2066x\\u200F\\u061C"},
        {"中文 ok", "中文 ok"},
        {"\xFF stray", "\xFF stray"},  // not UTF-8: left for the reader's decoder
    };
    for (const auto& [value, field] : cases) EXPECT_EQ(csvField(value, CsvCells::SpreadsheetSafe), field) << value;
}

TEST(CsvTest, DisarmedCellsReadBackAsWritten)
{
    for (const std::string value : {"=1+1", "-5", "@x", "plain", "'quoted", "'=already"}) {
        const CsvParse parse = parseCsv(csvRecord({value}, CsvCells::SpreadsheetSafe));
        ASSERT_EQ(parse.records.size(), 1u);
        const std::string back = spreadsheetCellValue(parse.records[0].fields[0]);
        // A text that began with an apostrophe before a formula sign is the one it cannot tell apart.
        EXPECT_EQ(back, value == std::string("'=already") ? "=already" : value);
    }
}

}  // namespace
}  // namespace text
