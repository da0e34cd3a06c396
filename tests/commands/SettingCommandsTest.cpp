#include "CommandsTestSupport.h"

#include "text/IntegerConversion.h"
#include "commands/SettingCommands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using commands::TransportKind;
using commands::testing::MapFields;
using commands::testing::RecordingTransport;
using commands::testing::typicalFields;

struct ExpectedCommand {
    std::string button;
    std::string handler;
    std::string path;
    TransportKind method;
    std::vector<std::string> lines;
    std::string label;
};

std::vector<ExpectedCommand> expectedCommands(bool imgBase64, bool identifyBase64)
{
    const std::string img = imgBase64 ? "2" : "1";
    const std::string identify = identifyBase64 ? "2" : "1";
    const std::string pass = "pass=60281957";
    const std::string base = "http://192.168.1.10:8080/api/";
    return {
        {"setPassWord", "setPassWordClick", "setPassWord", TransportKind::Post,
         {"oldPass=60281957", "newPass=87654321"}, "密码"},
        {"setHeart", "setHeartClick", "setDeviceHeartBeat", TransportKind::Post,
         {pass, "url=" + base + "heartbeat", "interval=10"}, "心跳回调地址"},
        {"setTask", "setTaskClick", "setTaskInterfaceAddress", TransportKind::Post,
         {pass, "url=" + base + "task"}, "任务回调地址"},
        {"setProcessResult", "setProcessResultClick", "setTaskProcessingResultsAddress",
         TransportKind::Post, {pass, "url=" + base + "taskResult"}, "任务结果地址"},
        {"setImgRegCallBack", "setImgRegCallBackClick", "setImgRegCallBack", TransportKind::Post,
         {pass, "url=" + base + "imgReg", "base64Enable=" + img}, "设备注册回调地址"},
        {"setEventCallBack", "setEventCallBackClick", "device/eventCallBack", TransportKind::Post,
         {pass, "url=" + base + "event"}, "事件回调地址"},
        {"setQRCodeCallback", "setQRCodeCallbackClick", "device/setQRCodeCallback",
         TransportKind::Post, {pass, "url=" + base + "qrcode"}, "二维码回调地址"},
        {"setIdentifyCallBack", "setIdentifyCallBackClick", "setIdentifyCallBack",
         TransportKind::Post,
         {pass, "callbackUrl=" + base + "identify", "base64Enable=" + identify}, "识别回调地址"},
        {"setRegisterCallbackUrl", "setRegisterCallbackUrlClick", "setRegisterCallbackUrl",
         TransportKind::Put, {pass, "url=" + base + "portrait"}, "手持机人像采集回调地址"},
    };
}

TEST(CommandTable, HoldsTheNineCommandsInWindowOrder)
{
    const auto& table = commands::commandTable();
    const auto expected = expectedCommands(true, true);
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].button, expected[i].button);
        EXPECT_EQ(table[i].handler, expected[i].handler);
        EXPECT_EQ(&commands::commandForButton(expected[i].button), &table[i]);
        EXPECT_EQ(table[i].checksInterval, expected[i].button == "setHeart");
    }
    EXPECT_THROW(commands::commandForButton("memoClear"), std::out_of_range);
}

// Each Base64 box is set opposite to the other, so a command that reads the
// other command's box sends the wrong value.
TEST(CommandTable, EachCommandSendsItsPathMethodLinesAndLogsItsLabel)
{
    for (const auto& [imgBase64, identifyBase64] : {std::pair{true, false}, std::pair{false, true},
                                                   std::pair{true, true}}) {
        MapFields fields = typicalFields();
        fields.checks["ImgBase64Enable"] = imgBase64;
        fields.checks["identifyBase64Enable"] = identifyBase64;
        for (const auto& expected : expectedCommands(imgBase64, identifyBase64)) {
            SCOPED_TRACE(expected.button + (imgBase64 ? " img=2" : " img=1") +
                         (identifyBase64 ? " identify=2" : " identify=1"));
            RecordingTransport transport;
            transport.answer = "{\"code\":0}";
            const auto run =
                commands::runCommand(commands::commandForButton(expected.button), fields, transport);

            ASSERT_EQ(transport.calls.size(), 1u);
            const auto& call = transport.calls.front();
            EXPECT_EQ(call.method, expected.method);
            EXPECT_EQ(call.path, expected.path);
            EXPECT_EQ(call.deviceIp, "192.168.1.88");
            EXPECT_EQ(call.paramList, expected.lines);
            EXPECT_EQ(run.logEntry, "{\"code\":0}\r\n" + expected.label + "设置成功");
            EXPECT_FALSE(run.plainMessage);
        }
    }
}

TEST(CommandTable, SendsFieldTextsUntouched)
{
    MapFields fields = typicalFields();
    fields.texts["IP"] = " 10.0.0.5 ";
    fields.texts["pass"] = "";
    fields.texts["IdentifyCallBackEdit"] = " http://h/a b?x=1&y=中 ";
    RecordingTransport transport;
    commands::runCommand(commands::commandForButton("setIdentifyCallBack"), fields, transport);
    ASSERT_EQ(transport.calls.size(), 1u);
    EXPECT_EQ(transport.calls[0].deviceIp, " 10.0.0.5 ");
    EXPECT_EQ(transport.calls[0].paramList,
              (std::vector<std::string>{"pass=", "callbackUrl= http://h/a b?x=1&y=中 ",
                                        "base64Enable=2"}));
}

TEST(CommandTable, EmptyAnswerLogsTheFailureAlone)
{
    MapFields fields = typicalFields();
    RecordingTransport transport;
    transport.answer = "";
    const auto run =
        commands::runCommand(commands::commandForButton("setRegisterCallbackUrl"), fields, transport);
    EXPECT_EQ(transport.calls.size(), 1u);
    EXPECT_EQ(run.logEntry, "接口设置失败");
    EXPECT_FALSE(run.plainMessage);
}

// The heartbeat's interval: what is sent (the text as typed), or why nothing is.
struct IntervalCase {
    std::string text;
    enum class Outcome { Sent, OutOfRange, NotANumber } outcome;
};

std::ostream& operator<<(std::ostream& out, const IntervalCase& c)
{
    return out << '"' << c.text << '"';
}

class HeartbeatInterval : public testing::TestWithParam<IntervalCase> {};

TEST_P(HeartbeatInterval, SendsTheTextOrRefusesBeforeSending)
{
    const auto& c = GetParam();
    MapFields fields = typicalFields();
    fields.texts["intervalEdit"] = c.text;
    RecordingTransport transport;
    const auto& heartbeat = commands::commandForButton("setHeart");

    switch (c.outcome) {
    case IntervalCase::Outcome::Sent: {
        const auto run = commands::runCommand(heartbeat, fields, transport);
        ASSERT_EQ(transport.calls.size(), 1u);
        EXPECT_EQ(transport.calls[0].paramList,
                  (std::vector<std::string>{"pass=60281957",
                                            "url=http://192.168.1.10:8080/api/heartbeat",
                                            "interval=" + c.text}));
        EXPECT_TRUE(run.logEntry);
        EXPECT_FALSE(run.plainMessage);
        break;
    }
    case IntervalCase::Outcome::OutOfRange: {
        const auto run = commands::runCommand(heartbeat, fields, transport);
        EXPECT_EQ(run.plainMessage, "心跳间隔时间错误,请输入1-3600整数");
        EXPECT_FALSE(run.logEntry);
        break;
    }
    case IntervalCase::Outcome::NotANumber:
        try {
            commands::runCommand(heartbeat, fields, transport);
            ADD_FAILURE() << "no conversion error";
        } catch (const text::ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "''" + c.text + "'' is not a valid integer value");
        }
        break;
    }
    if (c.outcome != IntervalCase::Outcome::Sent) {
        EXPECT_TRUE(transport.calls.empty());
    }
}

using O = IntervalCase::Outcome;
INSTANTIATE_TEST_SUITE_P(
    Texts, HeartbeatInterval,
    testing::Values(IntervalCase{"10", O::Sent}, IntervalCase{"0010", O::Sent},
                    IntervalCase{" 10", O::Sent}, IntervalCase{"3600", O::Sent},
                    IntervalCase{"1", O::Sent}, IntervalCase{"$A", O::Sent},
                    IntervalCase{"0x10", O::Sent}, IntervalCase{"+5", O::Sent},
                    IntervalCase{"$E10", O::Sent},
                    IntervalCase{"0", O::OutOfRange}, IntervalCase{"3601", O::OutOfRange},
                    IntervalCase{"$E11", O::OutOfRange}, IntervalCase{"-1", O::OutOfRange},
                    IntervalCase{"$FFFFFFFF", O::OutOfRange},
                    IntervalCase{"0xFFFFFFFF", O::OutOfRange}, IntervalCase{"-$1", O::OutOfRange},
                    IntervalCase{"12345678901", O::NotANumber}, IntervalCase{"", O::NotANumber},
                    IntervalCase{"10 ", O::NotANumber}, IntervalCase{"1x", O::NotANumber},
                    IntervalCase{"$", O::NotANumber}, IntervalCase{"0x", O::NotANumber},
                    IntervalCase{"  ", O::NotANumber}, IntervalCase{"$100000000", O::NotANumber}));

// Only the heartbeat reads the interval: a bad interval must not stop the others.
TEST(HeartbeatInterval, OtherCommandsIgnoreTheIntervalField)
{
    MapFields fields = typicalFields();
    fields.texts["intervalEdit"] = "abc";
    for (const auto& command : commands::commandTable()) {
        if (command.checksInterval) continue;
        SCOPED_TRACE(command.button);
        RecordingTransport transport;
        EXPECT_NO_THROW(commands::runCommand(command, fields, transport));
        EXPECT_EQ(transport.calls.size(), 1u);
    }
}

struct LogCase {
    std::string name;
    std::string answer;
    std::string entry;
};

std::ostream& operator<<(std::ostream& out, const LogCase& c)
{
    return out << c.name;
}

class LogEntry : public testing::TestWithParam<LogCase> {};

TEST_P(LogEntry, ShowsTheAnswerThenLabelAndVerdict)
{
    EXPECT_EQ(commands::logEntryFor(GetParam().answer, "心跳回调地址"), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LogEntry,
    testing::Values(
        LogCase{"Empty", "", "接口设置失败"},
        LogCase{"OneBlank", " ", " \r\n心跳回调地址设置成功"},
        LogCase{"OnlyLineBreak", "\r\n", "\r\n\r\n心跳回调地址设置成功"},
        LogCase{"OneLine", "ok", "ok\r\n心跳回调地址设置成功"},
        LogCase{"MultiLine", "a\r\nb\nc", "a\r\nb\nc\r\n心跳回调地址设置成功"},
        LogCase{"EndsWithLineBreak", "done\r\n", "done\r\n\r\n心跳回调地址设置成功"},
        LogCase{"SuccessFalse", R"({"success":false,"msg":"密码错误"})",
                "{\"success\":false,\"msg\":\"密码错误\"}\r\n心跳回调地址设置失败"},
        LogCase{"SuccessFalseSpacedAndLineEnded", "  { \"result\": 1, \"success\" : false }\r\n",
                "  { \"result\": 1, \"success\" : false }\r\n\r\n心跳回调地址设置失败"},
        LogCase{"SuccessTrue", R"({"success":true})", "{\"success\":true}\r\n心跳回调地址设置成功"},
        LogCase{"SuccessFalseAsText", R"({"success":"false"})",
                "{\"success\":\"false\"}\r\n心跳回调地址设置失败"},
        LogCase{"SuccessZero", R"({"success":0})", "{\"success\":0}\r\n心跳回调地址设置失败"},
        LogCase{"SuccessFalseTrailingComma", R"({"success":false,"msg":"密码错误",})",
                "{\"success\":false,\"msg\":\"密码错误\",}\r\n心跳回调地址设置失败"},
        LogCase{"SuccessFalseRawControl", "{\"success\":false,\"msg\":\"a\x01z\"}",
                "{\"success\":false,\"msg\":\"a\x01z\"}\r\n心跳回调地址设置失败"},
        // Unconfirmed answers keep the window's success entry.
        LogCase{"HtmlPage", "<html><body>login</body></html>",
                "<html><body>login</body></html>\r\n心跳回调地址设置成功"},
        LogCase{"CutOff", "{\"succ", "{\"succ\r\n心跳回调地址设置成功"},
        LogCase{"SuccessMissing", R"({"result":false})", "{\"result\":false}\r\n心跳回调地址设置成功"},
        LogCase{"SuccessNested", R"({"data":{"success":false}})",
                "{\"data\":{\"success\":false}}\r\n心跳回调地址设置成功"},
        LogCase{"NotJson", "{success:false}", "{success:false}\r\n心跳回调地址设置成功"},
        LogCase{"TrailingText", R"({"success":false} ok)",
                "{\"success\":false} ok\r\n心跳回调地址设置失败"},
        LogCase{"JsonArray", R"([{"success":false}])",
                "[{\"success\":false}]\r\n心跳回调地址设置成功"}),
    [](const testing::TestParamInfo<LogCase>& info) { return info.param.name; });

TEST(LogEntryMend, RefusalReachesTheLogThroughTheCommand)
{
    MapFields fields = typicalFields();
    RecordingTransport transport;
    transport.answer = R"({"success":false})";
    const auto run =
        commands::runCommand(commands::commandForButton("setPassWord"), fields, transport);
    EXPECT_EQ(run.logEntry, "{\"success\":false}\r\n密码设置失败");
}

// What the device client knew of the answer reaches the verdict: a success
// cut short by the terminal confirms nothing.
TEST(CommandVerdict, TransportDoubtReachesTheVerdict)
{
    MapFields fields = typicalFields();
    RecordingTransport transport;
    transport.doubt = device::AnswerDoubt::CutShort;
    const auto run = commands::runCommand(commands::commandForButton("setTask"), fields, transport);
    EXPECT_EQ(run.answer.verdict, commands::Verdict::Unconfirmed);
    EXPECT_EQ(run.answer.doubt, commands::Doubt::AnswerCutShort);
}

// A terminal's answer is untrusted; a deeply nested one must not bring the tool down.
TEST(LogEntryMend, DeeplyNestedAnswerIsLoggedAsItCame)
{
    const std::string answer = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(commands::logEntryFor(answer, "密码"), answer + "\r\n密码设置成功");
    const std::string broken = std::string(200000, '[');
    EXPECT_EQ(commands::logEntryFor(broken, "密码"), broken + "\r\n密码设置成功");
}

}  // namespace
