// What a terminal's answer says: the bodies seen from terminals, well-formed
// or not, and the verdict and message read from each.

#include "commands/SettingCommands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using commands::Verdict;

struct VerdictCase {
    const char* name;
    std::string body;
    Verdict verdict;
    std::string message = {};
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class AnswerVerdictTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(AnswerVerdictTest, ReadsVerdictAndMessage)
{
    const VerdictCase& c = GetParam();
    const commands::AnswerVerdict answer = commands::judgeAnswer(c.body);
    EXPECT_EQ(answer.verdict, c.verdict);
    EXPECT_EQ(answer.terminalMessage, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, AnswerVerdictTest,
    testing::Values(
        VerdictCase{"Empty", "", Verdict::Failed},
        VerdictCase{"SuccessTrue", R"({"success":true,"msg":"ok"})", Verdict::Ok},
        VerdictCase{"SuccessTrueSpaced", " \r\n{ \"code\": 0, \"success\" : true }\r\n", Verdict::Ok},
        VerdictCase{"SuccessFalse", R"({"success":false})", Verdict::Refused},
        VerdictCase{"SuccessFalseWithMsg", R"({"success":false,"msg":"密码错误"})", Verdict::Refused,
                    "密码错误"},
        VerdictCase{"MessageWhenNoMsg", R"({"message":"bad pass","success":false})", Verdict::Refused,
                    "bad pass"},
        VerdictCase{"MsgBeforeMessage", R"({"message":"m","msg":"g","success":false})", Verdict::Refused,
                    "g"},
        VerdictCase{"MsgNotText", R"({"success":false,"msg":12,"message":"m"})", Verdict::Refused, "m"},
        VerdictCase{"SuccessFalseAsText", R"({"success":"false"})", Verdict::Refused},
        VerdictCase{"SuccessZero", R"({"success":0,"msg":"x"})", Verdict::Refused, "x"},
        // Small faults do not hide a refusal.
        VerdictCase{"TrailingComma", "{\"success\":false,\"msg\":\"密码错误\",}", Verdict::Refused,
                    "密码错误"},
        VerdictCase{"TrailingCommaSpaced", "{\"data\":[1,2, ],\"success\":false ,\r\n}", Verdict::Refused},
        VerdictCase{"RawControlCharacter", std::string("{\"success\":false,\"msg\":\"a\x01z\"}"),
                    Verdict::Refused, "a\x01z"},
        VerdictCase{"RawLineBreakInMsg", "{\"success\":false,\"msg\":\"line\r\nnext\"}", Verdict::Refused,
                    "line\r\nnext"},
        VerdictCase{"TextAfterObject", R"({"success":false,"msg":"no"} ok)", Verdict::Refused, "no"},
        VerdictCase{"CutAfterMember", R"({"success":false,"msg":"密码)", Verdict::Refused},
        VerdictCase{"CutAfterMsg", R"({"success":false,"msg":"密码错误")", Verdict::Refused, "密码错误"},
        VerdictCase{"CommaInsideStringKept", R"({"success":false,"msg":"a,}"})", Verdict::Refused, "a,}"},
        VerdictCase{"EscapedQuoteInString", R"({"msg":"say \",}\"","success":false,})", Verdict::Refused,
                    "say \",}\""},
        // "success" members that disagree leave it open which one the terminal meant.
        VerdictCase{"RefusalThenSuccess", R"({"success":false,"msg":"pass error","success":true})",
                    Verdict::Unconfirmed},
        VerdictCase{"SuccessThenRefusal", R"({"success":true,"success":false})", Verdict::Unconfirmed},
        VerdictCase{"SuccessThenOther", R"({"success":true,"success":"yes"})", Verdict::Unconfirmed},
        VerdictCase{"ConflictInMalformedBody", R"({"success":true,"success":false,})", Verdict::Unconfirmed},
        VerdictCase{"SameSuccessTwice", R"({"success":true,"success":true})", Verdict::Ok},
        VerdictCase{"SameRefusalTwice", R"({"success":false,"msg":"m","success":0})", Verdict::Refused, "m"},
        // Nothing confirms the setting, nothing refuses it.
        VerdictCase{"HtmlLoginPage", "<!DOCTYPE html><html><body><form>login</form></body></html>",
                    Verdict::Unconfirmed},
        VerdictCase{"PlainWord", "error", Verdict::Unconfirmed},
        VerdictCase{"OneBlank", " ", Verdict::Unconfirmed},
        VerdictCase{"CodeOnly", R"({"code":401})", Verdict::Unconfirmed},
        VerdictCase{"CutInsideKey", R"({"succ)", Verdict::Unconfirmed},
        VerdictCase{"CutInsideValue", R"({"success":fals)", Verdict::Unconfirmed},
        VerdictCase{"CutRightAfterValue", R"({"success":false)", Verdict::Unconfirmed},
        VerdictCase{"SuccessMaybe", R"({"success":"maybe"})", Verdict::Unconfirmed},
        VerdictCase{"SuccessOne", R"({"success":1})", Verdict::Unconfirmed},
        VerdictCase{"SuccessTrueAsText", R"({"success":"true"})", Verdict::Unconfirmed},
        VerdictCase{"SuccessNull", R"({"success":null})", Verdict::Unconfirmed},
        VerdictCase{"SuccessObject", R"({"success":{"value":false}})", Verdict::Unconfirmed},
        VerdictCase{"SuccessNested", R"({"data":{"success":false}})", Verdict::Unconfirmed},
        VerdictCase{"JsonArray", R"([{"success":false}])", Verdict::Unconfirmed},
        VerdictCase{"BareFalse", "false", Verdict::Unconfirmed},
        VerdictCase{"UnquotedKeys", "{success:false}", Verdict::Unconfirmed},
        VerdictCase{"TwoObjects", R"({"success":true}{"success":false})", Verdict::Unconfirmed},
        // A success is believed only from well-formed JSON.
        VerdictCase{"SuccessTrueTrailingComma", R"({"success":true,})", Verdict::Unconfirmed},
        VerdictCase{"SuccessTrueTextAfter", R"({"success":true} ok)", Verdict::Unconfirmed}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// Why an Unconfirmed answer confirms nothing, for the rows that say so.
TEST(AnswerVerdictDoubt, NamesWhyNothingIsConfirmed)
{
    using commands::Doubt;
    using device::AnswerDoubt;
    struct Case {
        const char* name;
        std::string body;
        AnswerDoubt answerDoubt;
        Verdict verdict;
        Doubt doubt;
    };
    const std::string success = R"({"success":true})";
    const std::string refusal = R"({"success":false,"msg":"密码错误"})";
    const std::vector<Case> cases{
        {"Ok", success, AnswerDoubt::None, Verdict::Ok, Doubt::None},
        {"NoSuccessMember", R"({"code":0})", AnswerDoubt::None, Verdict::Unconfirmed, Doubt::NoVerdict},
        {"Conflict", R"({"success":false,"success":true})", AnswerDoubt::None, Verdict::Unconfirmed,
         Doubt::ConflictingSuccess},
        // A short body is never ok, but still a refusal when it refuses.
        {"CutShortSuccess", success, AnswerDoubt::CutShort, Verdict::Unconfirmed, Doubt::AnswerCutShort},
        {"CutShortRefusal", refusal, AnswerDoubt::CutShort, Verdict::Refused, Doubt::None},
        {"CutShortToNothing", "", AnswerDoubt::CutShort, Verdict::Unconfirmed, Doubt::AnswerCutShort},
        // The start of a longer answer, or bytes that were never decoded, say nothing.
        {"TooLongSuccess", success, AnswerDoubt::TooLong, Verdict::Unconfirmed, Doubt::AnswerTooLong},
        {"TooLongRefusal", refusal, AnswerDoubt::TooLong, Verdict::Unconfirmed, Doubt::AnswerTooLong},
        {"Compressed", success, AnswerDoubt::Compressed, Verdict::Unconfirmed, Doubt::AnswerCompressed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const commands::AnswerVerdict answer = commands::judgeAnswer(c.body, c.answerDoubt);
        EXPECT_EQ(answer.verdict, c.verdict);
        EXPECT_EQ(answer.doubt, c.doubt);
        EXPECT_EQ(commands::doubtText(answer.doubt).empty(), c.doubt == Doubt::None);
    }
    EXPECT_EQ(commands::doubtText(Doubt::AnswerTooLong), "the answer is longer than 64 KiB");
}

// A terminal's answer is untrusted: deep nesting and long bodies of every
// fault must not bring the tool down or take long.
TEST(AnswerVerdictLimits, DeepAndLongBodiesAreJudged)
{
    EXPECT_EQ(commands::judgeAnswer("{\"success\":false,\"d\":" + std::string(200000, '[')).verdict,
              Verdict::Refused);
    EXPECT_EQ(commands::judgeAnswer(std::string(200000, '{')).verdict, Verdict::Unconfirmed);
    EXPECT_EQ(commands::judgeAnswer("{\"x\":\"" + std::string(200000, '\x01') + "\",\"success\":false}").verdict,
              Verdict::Refused);
    EXPECT_EQ(commands::judgeAnswer("{\"success\":false" + std::string(200000, ',') + "}").verdict,
              Verdict::Unconfirmed);
}

}  // namespace
