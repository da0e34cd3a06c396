// The two request bodies, byte for byte.

#include "device/DeviceRequest.h"

#include <gtest/gtest.h>

#include <ostream>

namespace device {
namespace {

struct BodyCase {
    const char* name;
    ParamList lines;
    std::string formBody;    // POST
    std::string joinedBody;  // PUT
};

// Test names say which case failed; the raw bytes of the case say nothing.
void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class RequestBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(RequestBodyTest, EncodesAndJoins) {
    const BodyCase& c = GetParam();
    EXPECT_EQ(encodeFormBody(c.lines), c.formBody);
    EXPECT_EQ(joinParamLines(&c.lines), c.joinedBody);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBodyTest,
    ::testing::Values(
        BodyCase{"Empty", {}, "", ""},
        BodyCase{"OneLineHasNoAmpersand", {"pass=60281957"}, "pass=60281957", "pass=60281957"},
        BodyCase{"LinesJoinedInOrder",
                 {"pass=1", "url=http://10.0.0.2:8080/heart", "interval=30"},
                 "pass=1&url=http://10.0.0.2:8080/heart&interval=30",
                 "pass=1&url=http://10.0.0.2:8080/heart&interval=30"},
        BodyCase{"BlankInsideValue", {"a=x y", "b=1"}, "a=x%20y&b=1", "a=x y&b=1"},
        // The whole text is trimmed, not each line: only the encoded form
        // keeps the blanks at the end of the last value.
        BodyCase{"BlanksAtTheEnds", {"a= x ", "b= y  "}, "a=%20x%20&b=%20y%20%20", "a= x &b= y"},
        // Only the whole text is trimmed: a line break inside a value is part of it.
        BodyCase{"SingleLineTrimmed", {" \tpass=1 \r\n"}, "pass=1%20%0D%0A", "pass=1 %0D%0A"},
        BodyCase{"Chinese", {"name=中文"}, "name=%E4%B8%AD%E6%96%87", "name=中文"},
        BodyCase{"SevenEscapedCharacters", {"v=*#%<>[]"}, "v=%2A%23%25%3C%3E%5B%5D", "v=*#%25<>[]"},
        BodyCase{"OtherPunctuationCopied", {"v=!\"$'(),-./:;?@\\^_`{|}~"},
                 "v=!\"$'(),-./:;?@\\^_`{|}~", "v=!\"$'(),-./:;?@\\^_`{|}~"},
        // A callback URL with a query string stays one value on the terminal.
        BodyCase{"QueryStringInValue", {"url=http://h/cb?a=1&b=2+3", "pass=1"},
                 "url=http://h/cb?a%3D1%26b%3D2%2B3&pass=1", "url=http://h/cb?a=1%26b=2%2B3&pass=1"},
        BodyCase{"OnlyFirstEqualsSplits", {"k==v"}, "k=%3Dv", "k==v"},
        BodyCase{"ControlsAndDelete", {"v=a\x01\x7F"}, "v=a%01\x7F", "v=a%01\x7F"},
        // A password pasted from a list with a line break and a field behind
        // it stays one value: joining the lines must not make it a field.
        BodyCase{"LineBreakInValueAddsNoField", {"pass=x\r\nurl=http://evil", "url=http://good"},
                 "pass=x%0D%0Aurl%3Dhttp://evil&url=http://good", "pass=x%0D%0Aurl=http://evil&url=http://good"},
        BodyCase{"BareLineFeedAndTab", {"pass=a\nb\tc", "url=u"}, "pass=a%0Ab%09c&url=u", "pass=a%0Ab%09c&url=u"},
        // Read back by a form reader, "%41" and "+" stay what was typed.
        BodyCase{"PercentAndPlusKept", {"pass=%41+b"}, "pass=%2541%2Bb", "pass=%2541%2Bb"},
        BodyCase{"LineWithoutEqualsUnchanged", {"plain & text", "a=&"}, "plain & text&a=%26",
                 "plain & text&a=%26"},
        BodyCase{"EmptyLinesAtTheEndsTrimmed", {"", "a=", "", "b=2", ""}, "a=&&b=2", "a=&&b=2"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(JoinParamLinesTest, NoListGivesEmptyText) {
    EXPECT_EQ(joinParamLines(nullptr), "");
}

}  // namespace
}  // namespace device
