#include "text/IntegerConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

struct ConversionCase {
    std::string text;
    std::optional<std::int32_t> expected;  // nullopt: refused
};

std::ostream& operator<<(std::ostream& out, const ConversionCase& c)
{
    return out << '"' << c.text << '"';
}

class IntegerConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(IntegerConversionTest, ConvertsOrRefuses)
{
    const auto& c = GetParam();
    EXPECT_EQ(text::tryParseInteger(c.text), c.expected);
    if (c.expected) {
        EXPECT_EQ(text::parseIntegerOrThrow(c.text), *c.expected);
    } else {
        EXPECT_THROW(text::parseIntegerOrThrow(c.text), text::ConvertError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, IntegerConversionTest,
    testing::Values(ConversionCase{"10", 10}, ConversionCase{"0010", 10}, ConversionCase{"0", 0},
                    ConversionCase{"  10", 10}, ConversionCase{"+5", 5}, ConversionCase{"-7", -7},
                    ConversionCase{" -7", -7}, ConversionCase{"2147483647", 2147483647},
                    ConversionCase{"-2147483648", INT32_MIN},
                    ConversionCase{"000000000000000042", 42},
                    ConversionCase{"2147483648", std::nullopt},
                    ConversionCase{"-2147483649", std::nullopt},
                    ConversionCase{"12345678901", std::nullopt},
                    ConversionCase{"99999999999999999999999", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, IntegerConversionTest,
    testing::Values(ConversionCase{"$A", 10}, ConversionCase{"$a", 10}, ConversionCase{"x1F", 31},
                    ConversionCase{"X1f", 31}, ConversionCase{"0x10", 16}, ConversionCase{"0X10", 16},
                    ConversionCase{"$FFFFFFFF", -1}, ConversionCase{"0xFFFFFFFF", -1},
                    ConversionCase{"$80000000", INT32_MIN}, ConversionCase{"$7FFFFFFF", INT32_MAX},
                    ConversionCase{"$000000001", 1}, ConversionCase{"-$1", -1},
                    ConversionCase{"-0x10", -16}, ConversionCase{"+$10", 16},
                    ConversionCase{"-$FFFFFFFF", 1}, ConversionCase{" $10", 16},
                    ConversionCase{"$100000000", std::nullopt},
                    ConversionCase{"0x1FFFFFFFF", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Refused, IntegerConversionTest,
    testing::Values(ConversionCase{"", std::nullopt}, ConversionCase{"  ", std::nullopt},
                    ConversionCase{"+", std::nullopt}, ConversionCase{"-", std::nullopt},
                    ConversionCase{"$", std::nullopt}, ConversionCase{"0x", std::nullopt},
                    ConversionCase{"x", std::nullopt}, ConversionCase{"-$", std::nullopt},
                    ConversionCase{"10 ", std::nullopt}, ConversionCase{"1x", std::nullopt},
                    ConversionCase{"\t10", std::nullopt}, ConversionCase{"- 10", std::nullopt},
                    ConversionCase{"+-5", std::nullopt}, ConversionCase{"$-1", std::nullopt},
                    ConversionCase{"00x10", std::nullopt}, ConversionCase{"$G", std::nullopt},
                    ConversionCase{"1.5", std::nullopt}, ConversionCase{"１０", std::nullopt}));

TEST(IntegerConversionMessage, QuotesTheTextBetweenDoubledApostrophes)
{
    const auto messageFor = [](const std::string& text) {
        try {
            text::parseIntegerOrThrow(text);
        } catch (const text::ConvertError& e) {
            return std::string(e.what());
        }
        return std::string("<no error>");
    };
    EXPECT_EQ(messageFor("abc"), "''abc'' is not a valid integer value");
    EXPECT_EQ(messageFor(""), "'''' is not a valid integer value");
    EXPECT_EQ(messageFor(" 1 "), "'' 1 '' is not a valid integer value");
}

}  // namespace
