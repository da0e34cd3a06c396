// The preview and the console line: nothing a sender sends may act on the
// operator's console, and the line stays short.

#include "listener/CallbackLine.h"
#include "listener/LocalTime.h"

#include <gtest/gtest.h>

#include <string>

namespace listener {
namespace {

// Code points of UTF-8 text.
std::size_t characters(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the three bytes of
    // "张" add 1.
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Finds C0 controls and DEL. A C1 control passes, since in UTF-8 it is two bytes above 0x7F; the
// table of the next test covers that one.
bool hasControlBytes(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

TEST(PreviewTest, EscapesEverythingThatIsNotPlainPrintableText) {
    struct Case {
        const char* what;
        std::string body;
        std::string preview;
    };
    const Case cases[] = {
        {"plain JSON", R"({"deviceKey":"A1","time":1})", R"({"deviceKey":"A1","time":1})"},
        {"Chinese stays", "{\"name\":\"张三\"}", "{\"name\":\"张三\"}"},
        {"line breaks and tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"backslash doubled", R"(a\nb)", R"(a\\nb)"},
        {"colour and title sequences", "\x1b[31mred\x1b]0;owned\x07", "\\x1B[31mred\\x1B]0;owned\\x07"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        {"C1 control (single-byte CSI as UTF-8)", "a\xc2\x9b" "2J", "a\\u009B2J"},
        {"bidirectional override", "abc\xe2\x80\xae" "gnp.exe", "abc\\u202Egnp.exe"},
        {"zero width space and BOM", "a\xe2\x80\x8b" "b\xef\xbb\xbf", "a\\u200Bb\\uFEFF"},
        {"line separator", "a\xe2\x80\xa8" "b", "a\\u2028b"},
        {"lone continuation byte", "a\x80" "b", "a\\x80b"},
        {"truncated sequence", "a\xe5", "a\\xE5"},
        {"overlong slash", "\xc0\xaf\xff", "\\xC0\\xAF\\xFF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"raw ESC in invalid UTF-8", "\xff\x1b[2J", "\\xFF\\x1B[2J"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previewBody(c.body), c.preview) << c.what;
    }
}

// Terminals set to the Chinese code page send GBK: shown decoded after a
// mark. UTF-8, and bytes that are not GBK text, are shown as before.
TEST(PreviewTest, GbkBodiesAreShownDecodedAndMarked) {
    // 3000 characters of two bytes each. The mark "(GBK) " takes 6 characters and the closing
    // "..." takes 3, which leaves 120 - 6 - 3 = 111 for the text.
    std::string manyChars;
    std::string manyShown;
    for (int i = 0; i < 3000; ++i) manyChars += "\xd5\xc5";
    // The mark counts against the preview's 120 characters.
    for (int i = 0; i < 111; ++i) manyShown += "张";
    struct Case {
        const char* what;
        std::string body;
        std::string preview;
    };
    const Case cases[] = {
        {"GBK JSON", "{\"name\":\"\xd5\xc5\xc8\xfd\"}", "(GBK) {\"name\":\"张三\"}"},
        {"the same in UTF-8", "{\"name\":\"张三\"}", "{\"name\":\"张三\"}"},
        {"controls still escaped", "\xd5\xc5\x1b[2J\xe2\x80\xae", "\\xD5\\xC5\\x1B[2J\\u202E"},
        {"controls in GBK text", "\xd5\xc5\x1b[2J", "(GBK) 张\\x1B[2J"},
        {"GBK-shaped but no character", "\xa2\xa0", "\\xA2\\xA0"},
        {"a lead byte without its trail", "\xd5\xc5\xd5", "\\xD5\\xC5\\xD5"},
        {"a photo in GBK JSON", "{\"n\":\"\xd5\xc5\",\"img\":\"" + std::string(5000, 'Q') + "\"}",
         "(GBK) {\"n\":\"张\",\"img\":\"QQQQQQQQQQQQQQQQ...(5000 base64 chars)\"}"},
        {"long GBK text is cut like any other", manyChars, "(GBK) " + manyShown + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previewBody(c.body), c.preview) << c.what;
    }
}

TEST(PreviewTest, LongBase64RunsAreShortenedShortOnesKept) {
    // 27 characters, 5000 more and the two padding signs give the 5029 in the mark; the first 16
    // stay visible.
    const std::string photo = "/9j/4AAQSkZJRgABAQAAAQABAAD" + std::string(5000, 'Q') + "==";
    EXPECT_EQ(previewBody(R"({"img":")" + photo + R"(","id":7})"),
              R"x({"img":"/9j/4AAQSkZJRgAB...(5029 base64 chars)","id":7})x");

    // JSON writers may escape the slashes inside Base64.
    std::string escaped;
    // An escaped slash counts as one Base64 character: 40 times "ab\/" is 160 bytes but 120
    // characters. The 16 kept are five groups of three and one 'a'.
    for (int i = 0; i < 40; ++i) escaped += "ab\\/";
    EXPECT_EQ(previewBody(escaped), "ab\\/ab\\/ab\\/ab\\/ab\\/a...(120 base64 chars)");

    // A run of 63 is still shown whole, so that keys and identifiers stay readable.
    const std::string key(63, 'K');
    EXPECT_EQ(previewBody(key), key);
}

TEST(PreviewTest, NeverLongerThan120CharactersAndNeverSplitsAnEscape) {
    // Each body is too long once escaped. With 119 dots and an ESC it is the escape that passes
    // the limit, as 119 + 4 = 123.
    const std::string cases[] = {
        std::string(500, '.'),
        std::string(300, '\x1b'),
        std::string(200, '\xff'),
        "\xe4\xb8\xad" + std::string(600, ' '),
        std::string(119, '.') + "\x1b",
        std::string(50, '.') + "\xe2\x80\xae" + std::string(100, '.'),
    };
    for (const std::string& body : cases) {
        const std::string preview = previewBody(body);
        // The preview may end below 120, because an escape that does not fit is dropped whole: 29
        // escapes of four characters make 116, and the mark brings it to 119.
        EXPECT_LE(characters(preview), 120u) << preview;
        EXPECT_FALSE(hasControlBytes(preview));
        EXPECT_EQ(preview.substr(preview.size() - 3), "...");
        // None of the bodies holds a backslash, so the last one found starts an escape.
        const std::size_t lastBackslash = preview.rfind('\\');
        if (lastBackslash != std::string::npos) {
            // An escape is whole: \xHH or \uHHHH before the mark.
            EXPECT_TRUE(preview.compare(lastBackslash, 2, "\\x") == 0 ? lastBackslash + 4 <= preview.size() - 3
                                                                       : lastBackslash + 6 <= preview.size() - 3)
                << preview;
        }
    }
    // The mark takes the place of text: 120 characters fit as they are, 121 become 117 and "...".
    EXPECT_EQ(previewBody(std::string(120, '.')), std::string(120, '.'));
    EXPECT_EQ(previewBody(std::string(121, '.')), std::string(117, '.') + "...");
}

TEST(CallbackLineTest, OneLineWithTimeSenderNameMethodTargetSizeAndPreview) {
    Callback callback;
    callback.received = Clock::now();
    callback.senderIp = "127.0.0.2";
    callback.method = "POST";
    callback.target = "/HeartBeat";
    // 18 characters of JSON and the line break make the 20 B expected below: the size counts the
    // bytes received, not the longer escaped preview.
    callback.body = "{\"deviceKey\":\"A1\"}\r\n";
    const std::string time = formatLocalTime(callback.received);

    EXPECT_EQ(formatCallbackLine(callback, "大门 1"),
              time + " 127.0.0.2 [大门 1] POST /HeartBeat 20 B {\"deviceKey\":\"A1\"}\\r\\n");
    // Without a name the brackets go too, and no double space is left.
    EXPECT_EQ(formatCallbackLine(callback, ""), time + " 127.0.0.2 POST /HeartBeat 20 B {\"deviceKey\":\"A1\"}\\r\\n");

    // The target comes from the sender as well, so it is escaped like a body. With an empty body
    // the line ends after the size, without a trailing space.
    callback.target = "/a\xc2\x9b" "31m?q=\xff";
    callback.body.clear();
    EXPECT_EQ(formatCallbackLine(callback, ""), time + " 127.0.0.2 POST /a\\u009B31m?q=\\xFF 0 B");
}

TEST(LocalTimeTest, MillisecondsAreZeroPadded) {
    const Clock::time_point at = Clock::from_time_t(1700000000) + std::chrono::milliseconds(7);
    // The hour depends on the time zone of the machine, so the checks look just at lengths and at
    // the milliseconds after the seconds.
    EXPECT_EQ(formatLocalTime(at).substr(8), ".007");
    EXPECT_EQ(formatLocalDateTime(at).size(), std::string("2023-11-14 22:13:20.007").size());
    EXPECT_EQ(formatLocalDateTime(at).substr(19), ".007");
    EXPECT_EQ(formatFileTimestamp(at).substr(15), "-007");
}

}  // namespace
}  // namespace listener
