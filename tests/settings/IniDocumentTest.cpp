/*
 * Checks that an ini file can be edited without disturbing what the edit does not concern. Most
 * tests take the same path: bytes go into fromFileBytes, value and setValue work on the document,
 * and toFileBytes gives the bytes to compare. The table of golden cases fixes where a changed or
 * new line lands and which line end it gets. The later tests cover which of several like-named
 * entries is read, that written values come back unchanged, and how UTF-16 and GBK files turn into
 * UTF-8.
 */
#include "settings/IniDocument.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace settings {
namespace {

// Joins lines, each with its line end, as they stand in a file.
std::string lines(std::initializer_list<std::string_view> text, std::string_view end = "\n")
{
    // The last line gets its end too: {"a", "b"} gives "a\nb\n". A case that needs an unfinished
    // last line has to write its text out.
    std::string joined;
    for (std::string_view line : text) {
        joined += line;
        joined += end;
    }
    return joined;
}

// A file that has no line end yet gets the system's own.
#ifdef _WIN32
constexpr std::string_view newFileLineEnd = "\r\n";
#else
constexpr std::string_view newFileLineEnd = "\n";
#endif

struct Edit {
    const char* section;
    const char* key;
    const char* value;
};

struct GoldenCase {
    const char* name;
    std::string before;
    std::vector<Edit> edits;
    std::string after;
};

// Shows a failing case by name instead of as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class IniGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(IniGolden, EditsChangeOnlyTheirLines)
{
    const GoldenCase& c = GetParam();
    IniDocument document = IniDocument::fromFileBytes(c.before);
    // The edits run in order on one document, so a later one sees the earlier ones: 新密码 goes into
    // the [pass] section that the edit for 密码 has just made.
    for (const Edit& edit : c.edits)
        document.setValue(edit.section, edit.key, edit.value);
    // Compares whole files byte for byte, so a lost blank, comment or line end fails as surely as
    // a wrong value.
    EXPECT_EQ(document.toFileBytes(), c.after);
}

// An existing key keeps its spelling and the blanks around it; only the value changes. A new key
// goes after the last key of its section: 识别回调 lands behind foo=bar, before the blank line and the
// closing comment. In a section without keys it goes right below the section line. Values with
// outer blanks or outer quotes get one more pair of quotes, and a line break inside a value turns
// into blanks, one for CR and one for LF, so it cannot start a new line.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniGolden,
    ::testing::Values(
        GoldenCase{"CommentsBlanksAndForeignSectionsStay",
                   lines({"; written by hand", "[IP]", "IP=10.0.0.1", "", "[other]", "a = 1",
                          "# note", "[config]", "  事件回调 = http://old", "foo=bar", "",
                          "; end of config", "[tail]", "z=9"}),
                   {{"IP", "IP", "192.168.1.9"},
                    {"config", "事件回调", "http://new"},
                    {"config", "识别回调", "http://added"}},
                   lines({"; written by hand", "[IP]", "IP=192.168.1.9", "", "[other]", "a = 1",
                          "# note", "[config]", "  事件回调 = http://new", "foo=bar",
                          "识别回调=http://added", "", "; end of config", "[tail]", "z=9"})},
        GoldenCase{"MissingSectionGoesToTheEnd",
                   "[other]\nx=1",  // last line without a line end
                   {{"pass", "密码", "a"}, {"pass", "新密码", "b"}},
                   lines({"[other]", "x=1", "[pass]", "密码=a", "新密码=b"})},
        GoldenCase{"SectionWithoutKeysTakesTheKeyRightAfterItsLine",
                   lines({"[config]", "; no keys yet", "", "[IP]"}),
                   {{"config", "事件回调", "u"}},
                   lines({"[config]", "事件回调=u", "; no keys yet", "", "[IP]"})},
        GoldenCase{"NamesMatchIgnoringAsciiCaseAndBlanks",
                   lines({"[ Base64enable ]", "\t注册\t=  0", "ip=x"}),
                   {{"Base64Enable", "注册", "1"}, {"BASE64ENABLE", "IP", "y"}},
                   lines({"[ Base64enable ]", "\t注册\t=  1", "ip=y"})},
        GoldenCase{"FirstOfTwoLikeNamedSectionsAndKeysCounts",
                   lines({"[IP]", "IP=first", "IP=second", "[ip]", "IP=third", "other=1"}),
                   {{"IP", "IP", "new"}, {"IP", "other", "2"}},
                   lines({"[IP]", "IP=new", "IP=second", "other=2", "[ip]", "IP=third",
                          "other=1"})},
        GoldenCase{"CommentsAndKeysOutsideSectionsAreNeverMatched",
                   lines({"IP=loose", "[IP]", ";IP=commented", "#IP=commented"}),
                   {{"IP", "IP", "set"}},
                   lines({"IP=loose", "[IP]", "IP=set", ";IP=commented", "#IP=commented"})},
        GoldenCase{"CrlfLinesStayCrlfAndNewLinesFollowThem",
                   lines({"[IP]", "IP=old", "[x]", "k=v"}, "\r\n"),
                   {{"IP", "IP", "new"}, {"config", "事件回调", "u"}},
                   lines({"[IP]", "IP=new", "[x]", "k=v", "[config]", "事件回调=u"}, "\r\n")},
        GoldenCase{"MixedLineEndsAreKeptPerLine",
                   "[IP]\r\nIP=old\n; lf\r\n",
                   {{"IP", "IP", "new"}},
                   "[IP]\r\nIP=new\n; lf\r\n"},
        GoldenCase{"Utf8ByteOrderMarkIsKept",
                   "\xEF\xBB\xBF" + lines({"[IP]", "IP=old"}),
                   {{"IP", "IP", "new"}},
                   "\xEF\xBB\xBF" + lines({"[IP]", "IP=new"})},
        GoldenCase{"ValuesThatWouldNotReadBackAreQuoted",
                   "",
                   {{"config", "a", " padded "}, {"config", "b", "\"quoted\""},
                    {"config", "c", "two\r\nlines"}, {"config", "d", "semi;colon=x"}},
                   lines({"[config]", "a=\" padded \"", "b=\"\"quoted\"\"", "c=two  lines",
                          "d=semi;colon=x"},
                         newFileLineEnd)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniDocument, ReadsTheValueThatCounts)
{
    // The first IP stands outside any section and the next is a comment, so the third one counts,
    // ahead of IP=second. Blanks around its name and its value are dropped, then one pair of
    // quotes; the blanks inside the quotes stay.
    const IniDocument document = IniDocument::fromFileBytes(
        lines({"IP=loose", "[ip]", "; IP=comment", "  Ip  =  \"  spaced  \"  ", "IP=second",
               "empty=", "[IP]", "late=1", "[other]", "x=1"}));
    EXPECT_EQ(document.value("IP", "IP"), "  spaced  ");
    // A key with nothing after the equals sign is present and empty, unlike the missing keys
    // below, which give no value.
    EXPECT_EQ(document.value("IP", "empty"), "");
    EXPECT_EQ(document.value("IP", "late"), std::nullopt);  // only the first [IP] counts
    EXPECT_EQ(document.value("IP", "x"), std::nullopt);
    EXPECT_EQ(document.value("missing", "IP"), std::nullopt);
}

// Appended rather than joined with operator+, which GCC 12 at -O3 warns about
// without cause (-Wrestrict).
std::string keyName(std::size_t i)
{
    std::string name = "k";
    name += std::to_string(i);
    return name;
}

TEST(IniDocument, WrittenValuesReadBackUnchanged)
{
    // Each value could be misread on the way back: outer blanks could be trimmed, quotes stripped,
    // or a separator, comment sign or bracket taken for syntax. The last is written behind "k8=",
    // so its line does not begin with the bracket.
    const std::vector<std::string> values{"", " ", " padded ", "\"", "\"quoted\"", "\"half",
                                          "a=b;c#d", "中文 值", "[not a section]"};
    IniDocument document = IniDocument::fromFileBytes("");
    for (std::size_t i = 0; i < values.size(); ++i)
        document.setValue("s", keyName(i), values[i]);
    // Read from the written bytes, not from the edited document, so both writing and reading are
    // under test.
    const IniDocument reread = IniDocument::fromFileBytes(document.toFileBytes());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(reread.value("s", keyName(i)), values[i]) << "value " << i;
}

// Files in other encodings are read as text and written back as UTF-8.
TEST(IniDocument, LegacyEncodingsAreReadAndWrittenBackAsUtf8)
{
    // UTF-16LE with its mark, including a character outside the BMP.
    std::u16string wide = u"[config]\r\n事件回调=http://例子/😀\r\n";
    // FF FE is the byte order mark of little-endian UTF-16.
    std::string utf16 = "\xFF\xFE";
    // Low byte first, one code unit at a time. The emoji U+1F600 is the two units D83D DE00 and so
    // becomes the bytes 3D D8 00 DE; the reader has to join them again.
    for (char16_t unit : wide) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    // GBK: 事件回调=例子
    const std::string gbk = "[config]\r\n\xCA\xC2\xBC\xFE\xBB\xD8\xB5\xF7=\xC0\xFD\xD7\xD3\r\n";

    IniDocument fromUtf16 = IniDocument::fromFileBytes(utf16);
    EXPECT_EQ(fromUtf16.value("config", "事件回调"), "http://例子/😀");
    fromUtf16.setValue("IP", "IP", "1");
    // The mark is gone, since the text is now UTF-8, and the added lines take over the file's
    // CRLF.
    EXPECT_EQ(fromUtf16.toFileBytes(),
              lines({"[config]", "事件回调=http://例子/😀", "[IP]", "IP=1"}, "\r\n"));

    // Without a mark the bytes themselves have to tell: CA C2 is not valid UTF-8, because C2
    // cannot continue a character.
    const IniDocument fromGbk = IniDocument::fromFileBytes(gbk);
    EXPECT_EQ(fromGbk.value("config", "事件回调"), "例子");
    // Written as UTF-8 even though nothing was edited.
    EXPECT_EQ(fromGbk.toFileBytes(), lines({"[config]", "事件回调=例子"}, "\r\n"));
}

// A UTF-16 file with its mark twice: the second is text, and the first line is
// no section line. Written back, it must stay so.
TEST(IniDocument, LeadingZeroWidthNoBreakSpaceSurvivesTheRewrite)
{
    // The first FF FE is the mark, the second the character U+FEFF, which belongs to the text.
    std::string utf16 = "\xFF\xFE\xFF\xFE";
    // The text is plain ASCII, so each high byte is zero.
    for (char c : std::string("[IP]\r\nIP=1\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const IniDocument document = IniDocument::fromFileBytes(utf16);
    // The first line begins with U+FEFF and not with a bracket, so it opens no section and the key
    // below it belongs to none.
    EXPECT_EQ(document.value("IP", "IP"), std::nullopt);
    const std::string written = document.toFileBytes();
    // EF BB BF stands twice, once as the mark and once as the character. Written only once, it
    // would be taken for the mark on the next reading, and [IP] would turn into a section.
    EXPECT_EQ(written, "\xEF\xBB\xBF\xEF\xBB\xBF[IP]\r\nIP=1\r\n");
    const IniDocument reread = IniDocument::fromFileBytes(written);
    EXPECT_EQ(reread.value("IP", "IP"), std::nullopt);
    // A second round changes nothing more, so repeated saving neither adds nor loses a mark.
    EXPECT_EQ(reread.toFileBytes(), written);
}

}  // namespace
}  // namespace settings
