// The console escaper: one table of what each style makes of text that
// could act on a console, and the length limit of the strict style.

#include "text/ConsoleText.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(ConsoleTextTest, EachStyleEscapesWhatCouldActOnTheConsole) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string lines;    // printable
        std::string oneLine;  // printableLine
        std::string strict;   // escapeText
    };
    const Case cases[] = {
        {"plain text and Chinese", "ok 设置成功", "ok 设置成功", "ok 设置成功", "ok 设置成功"},
        {"line breaks and tab", "a\r\nb\nc\rd\te", "a\r\nb\nc\rd\te", "a b c d\te", "a\\r\\nb\\nc\\rd\\te"},
        {"backslash", "a\\nb", "a\\nb", "a\\nb", "a\\\\nb"},
        {"colour and title sequences", "\x1b[31mred\x1b]0;x\x07", "\\x1B[31mred\\x1B]0;x\\x07",
         "\\x1B[31mred\\x1B]0;x\\x07", "\\x1B[31mred\\x1B]0;x\\x07"},
        {"NUL, backspace and DEL", std::string("a\0b\bc\x7f", 6), "a\\x00b\\x08c\\x7F", "a\\x00b\\x08c\\x7F",
         "a\\x00b\\x08c\\x7F"},
        {"C1 control", "a\xc2\x9b" "2J", "a\\u009B2J", "a\\u009B2J", "a\\u009B2J"},
        {"bidirectional override", "abc\xe2\x80\xae" "gnp.exe", "abc\\u202Egnp.exe", "abc\\u202Egnp.exe",
         "abc\\u202Egnp.exe"},
        {"bidirectional isolate", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069", "\\u2066x\\u2069",
         "\\u2066x\\u2069"},
        {"zero width space and BOM", "a\xe2\x80\x8b" "b\xef\xbb\xbf", "a\\u200Bb\\uFEFF", "a\\u200Bb\\uFEFF",
         "a\\u200Bb\\uFEFF"},
        {"line separator", "a\xe2\x80\xa8" "b", "a\\u2028b", "a\\u2028b", "a\\u2028b"},
        {"tag character", "a\xf3\xa0\x80\x81", "a\\U000E0001", "a\\U000E0001", "a\\U000E0001"},
        {"invalid UTF-8", "a\x80\xff\xc0\xaf", "a\\x80\\xFF\\xC0\\xAF", "a\\x80\\xFF\\xC0\\xAF",
         "a\\x80\\xFF\\xC0\\xAF"},
        {"truncated sequence", "\xe5\xbc", "\\xE5\\xBC", "\\xE5\\xBC", "\\xE5\\xBC"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        {"ESC after an invalid byte", "\xff\x1b[2J", "\\xFF\\x1B[2J", "\\xFF\\x1B[2J", "\\xFF\\x1B[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printable(c.bytes), c.lines);
        EXPECT_EQ(printableLine(c.bytes), c.oneLine);
        EXPECT_EQ(escapeText(c.bytes, 1000), c.strict);
    }
}

TEST(ConsoleTextTest, StrictStyleIsCutWholeWithAMark) {
    EXPECT_EQ(escapeText(std::string(10, '.'), 10), std::string(10, '.'));
    EXPECT_EQ(escapeText(std::string(11, '.'), 10), std::string(7, '.') + "...");
    // An escape counts its characters and is never split by the cut.
    EXPECT_EQ(escapeText("abcdef\x1b", 9), "abcdef...");
    EXPECT_EQ(escapeText("张三李四王五", 5), "张三...");
    EXPECT_EQ(escapeText("abc", 2), "..");
}

}  // namespace
}  // namespace text
