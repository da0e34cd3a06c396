// UTF-8 decoding: one U+FFFD per maximal ill-formed subsequence, and the
// well-formedness check that agrees with it.

#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <ostream>

namespace text {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string text;
};

// Test names say which case failed; the raw bytes of the case say nothing.
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Decodes) {
    EXPECT_EQ(decodeUtf8Lossy(GetParam().bytes), GetParam().text);
    // Valid exactly when decoding leaves the bytes as they are.
    EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().bytes == GetParam().text);
}

#define FFFD "\xEF\xBF\xBD"

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    ::testing::Values(
        Utf8Case{"Empty", "", ""},
        Utf8Case{"WellFormed", "{\"result\":1} 中文 \xF0\x9F\x98\x80", "{\"result\":1} 中文 \xF0\x9F\x98\x80"},
        Utf8Case{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)},
        // "中文" in GBK: every byte pair is malformed in its own way.
        Utf8Case{"LegacyChinese", "\xD6\xD0\xCE\xC4", FFFD FFFD FFFD FFFD},
        Utf8Case{"LoneContinuationBytes", "a\x80\xBF" "b", "a" FFFD FFFD "b"},
        Utf8Case{"TruncatedThenAscii", "\xE4\xB8" "a", FFFD "a"},
        Utf8Case{"TruncatedAtEnd", "a\xF0\x9F\x98", "a" FFFD},
        Utf8Case{"Overlong", "\xC0\xAF\xE0\x80\xAF", FFFD FFFD FFFD FFFD FFFD},
        Utf8Case{"Surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
        Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80\xF5", FFFD FFFD FFFD FFFD FFFD},
        Utf8Case{"LargestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8CodePointTest, EachLengthRoundTrips) {
    for (const char32_t cp : {U'\0', U'a', U'\x7F', U'\x80', U'中', U'\xFFFD', U'\x10000', U'\x1F600', U'\x10FFFF'}) {
        std::string bytes;
        appendUtf8(bytes, cp);
        const Utf8Sequence sequence = utf8SequenceAt(bytes, 0);
        EXPECT_TRUE(sequence.wellFormed);
        EXPECT_EQ(sequence.length, bytes.size());
        EXPECT_EQ(utf8CodePoint(bytes), cp) << static_cast<unsigned>(cp);
    }
}

}  // namespace
}  // namespace text
