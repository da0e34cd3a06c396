// Reading the bytes of files other programs wrote: which encoding they are
// taken to be, and the UTF-8 text that comes out.

#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace text
