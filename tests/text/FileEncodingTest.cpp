// Reading the bytes of files other programs wrote: which encoding they are
// taken to be, and the UTF-8 text that comes out.

#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace text {
namespace {

struct FileCase {
    const char* name;
    std::string bytes;
    std::string text;
    FileEncoding encoding;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

std::string utf16le(const std::vector<char16_t>& units) {
    std::string bytes;
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string utf16be(const std::vector<char16_t>& units) {
    std::string bytes;
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

class FileEncodingTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileEncodingTest, DecodesToUtf8) {
    const DecodedFile decoded = decodeFileBytes(GetParam().bytes);
    EXPECT_EQ(decoded.text, GetParam().text);
    EXPECT_EQ(decoded.encoding, GetParam().encoding);
    EXPECT_TRUE(isValidUtf8(decoded.text));
}

#define FFFD "\xEF\xBF\xBD"

INSTANTIATE_TEST_SUITE_P(
    Files, FileEncodingTest,
    ::testing::Values(
        FileCase{"Empty", "", "", FileEncoding::Utf8},
        FileCase{"Utf8", "IP,密码\r\n10.0.0.2,1\r\n", "IP,密码\r\n10.0.0.2,1\r\n", FileEncoding::Utf8},
        FileCase{"Utf8WithBom", "\xEF\xBB\xBF" "IP,密码\n", "IP,密码\n", FileEncoding::Utf8WithBom},
        FileCase{"BomOnly", "\xEF\xBB\xBF", "", FileEncoding::Utf8WithBom},
        // The mark says UTF-8: stray bytes after it are marked, not passed on.
        FileCase{"Utf8WithBomAndStrayBytes", "\xEF\xBB\xBF" "IP,\xE5\xFF\n", "IP," FFFD FFFD "\n",
                 FileEncoding::Utf8WithBom},
        // "中a" and U+1F600 as a surrogate pair.
        FileCase{"Utf16le", "\xFF\xFE" + utf16le({0x4E2D, u'a', 0xD83D, 0xDE00}), "中a\xF0\x9F\x98\x80",
                 FileEncoding::Utf16le},
        FileCase{"Utf16leUnpairedSurrogates", "\xFF\xFE" + utf16le({0xDE00, u'a', 0xD83D}), FFFD "a" FFFD,
                 FileEncoding::Utf16le},
        // A terminal list saved as "Unicode big endian" by an editor.
        FileCase{"Utf16be", "\xFE\xFF" + utf16be({u'I', u'P', u',', 0x5BC6, 0x7801, u'\n', 0xD83D, 0xDE00}),
                 "IP,密码\n\xF0\x9F\x98\x80", FileEncoding::Utf16be},
        FileCase{"Utf16beUnpairedSurrogateAndOddByte", "\xFE\xFF" + utf16be({0xD83D, u'a'}) + "b",
                 FFFD "a" FFFD, FileEncoding::Utf16be},
        FileCase{"Utf16leOddLength", "\xFF\xFE" + utf16le({u'a'}) + "b", "a" FFFD, FileEncoding::Utf16le},
        // "事件回调=例子" as older Windows tools save it.
        FileCase{"Gbk", "\xCA\xC2\xBC\xFE\xBB\xD8\xB5\xF7=\xC0\xFD\xD7\xD3\r\n", "事件回调=例子\r\n",
                 FileEncoding::Gbk}
#ifndef _WIN32
        // iconv marks each byte it cannot convert; the Windows code page
        // conversion has its own default character.
        ,
        FileCase{"GbkWithStrayBytes", "\xCA\xC2\xFF" "a\xCA", "事" FFFD "a" FFFD, FileEncoding::Gbk}
#endif
        ),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// GBK text is told from other bytes that are not UTF-8: only text is shown
// decoded, anything else keeps its stray bytes visible.
TEST(GbkTextTest, DecodesOnlyGbkText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t maxBytes;
        std::optional<std::string> text;
    };
    const std::string passError = "{\"msg\":\"\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3\"}";  // 密码错误
    const std::vector<Case> cases{
        {"JsonWithGbkMessage", passError, std::string_view::npos, "{\"msg\":\"密码错误\"}"},
        {"Ascii", "ok", std::string_view::npos, "ok"},
        {"StopsBeforeAPairTheLimitCuts", "a\xC3\xDC\xC2\xEB", 4, "a密"},
        {"LoneLeadAtTheEnd", "a\xC3", std::string_view::npos, std::nullopt},
        {"TrailOutOfRange", "\xC3\x30", std::string_view::npos, std::nullopt},
        {"Euro80", "\x80", std::string_view::npos, std::nullopt},
        // A pair of the user-defined area: GBK-shaped, but no text.
        {"UserDefinedArea", "\xAA\xA1", std::string_view::npos, std::nullopt},
        {"GzipBytes", std::string("\x1f\x8b\x08\x00\x00\x00", 6), std::string_view::npos, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbkTextToUtf8(c.bytes, c.maxBytes), c.text);
    }
}

}  // namespace
}  // namespace text
