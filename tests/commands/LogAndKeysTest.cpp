#include "commands/LogAndKeys.h"

#include <gtest/gtest.h>

namespace {

TEST(ClearRule, SpeaksOnlyWhenTheLogIsEmpty)
{
    EXPECT_TRUE(commands::clearShowsMessage(""));
    EXPECT_FALSE(commands::clearShowsMessage("接口设置失败\r\n"));
    EXPECT_FALSE(commands::clearShowsMessage("\r\n"));
}

struct KeyCase {
    char16_t typed;
    bool accepted;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c)
{
    return out << "code " << static_cast<unsigned>(c.typed);
}

class IntervalKeyFilter : public testing::TestWithParam<KeyCase> {};

TEST_P(IntervalKeyFilter, LetsThroughDigitsAndBackspaceOnly)
{
    EXPECT_EQ(commands::intervalKeyAccepted(GetParam().typed), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, IntervalKeyFilter,
    testing::Values(KeyCase{u'0', true}, KeyCase{u'1', true}, KeyCase{u'5', true},
                    KeyCase{u'9', true}, KeyCase{8, true}));

INSTANTIATE_TEST_SUITE_P(
    Refused, IntervalKeyFilter,
    testing::Values(KeyCase{u'a', false}, KeyCase{u'Z', false}, KeyCase{u'x', false},
                    KeyCase{u'$', false}, KeyCase{u' ', false}, KeyCase{u'+', false},
                    KeyCase{u'-', false}, KeyCase{u'/', false}, KeyCase{u':', false},
                    KeyCase{3, false},    // Ctrl+C
                    KeyCase{22, false},   // Ctrl+V
                    KeyCase{24, false},   // Ctrl+X
                    KeyCase{13, false}, KeyCase{0, false}, KeyCase{127, false},
                    KeyCase{u'\uFF15', false},   // full-width 5
                    KeyCase{u'\u0665', false},   // Arabic-Indic 5
                    KeyCase{u'中', false},
                    KeyCase{static_cast<char16_t>(0x0108), false}));  // low byte is backspace

}  // namespace
