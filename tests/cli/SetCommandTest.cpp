// callbacksetup-cli set: the bytes of each setting, the output and the exit
// code, like one button of the window.

#include "testsupport/Wine.h"
#include "CliTestSupport.h"

#include "commands/SettingCommands.h"
#include "device/DeviceRequest.h"
#include "fleet/SettingNames.h"
#include "fleet/TerminalRun.h"

#include <gtest/gtest.h>

#include <chrono>

namespace cli::test {
namespace {

// The window's road for one button: its command over the device client.
class WindowTransport : public commands::DeviceTransport {
public:
    std::string devicePost(const commands::ParamList& paramList, const std::string& path,
                           const std::string& deviceIp) override
    {
        return device::sendDeviceRequest(device::Method::Post, paramList, path, deviceIp).responseText;
    }
    std::string devicePut(const commands::ParamList& paramList, const std::string& path,
                          const std::string& deviceIp) override
    {
        return device::sendDeviceRequest(device::Method::Put, paramList, path, deviceIp).responseText;
    }
};

struct BytesCase {
    const char* setting;
    std::vector<std::string> options;  // after --ip and --pass
    std::string body;                  // what the terminal must receive
};

TEST(SetCommandTest, EachSettingSendsTheWindowsBytes)
{
    const std::string url = "http://10.0.0.5:8888/cb?a=1&b=中 文";
    const std::string encodedUrl = "http://10.0.0.5:8888/cb?a%3D1%26b%3D%E4%B8%AD%20%E6%96%87";
    const std::vector<BytesCase> cases{
        {"password", {"--new-pass", "n#w 1"}, "oldPass=p%20w%2A&newPass=n%23w%201"},
        {"heartbeat", {"--url", url, "--interval", "0010"}, "pass=p%20w%2A&url=" + encodedUrl + "&interval=0010"},
        {"heartbeat", {"--url", url}, "pass=p%20w%2A&url=" + encodedUrl + "&interval=10"},
        {"task", {"--url", url}, "pass=p%20w%2A&url=" + encodedUrl},
        {"task-result", {"--url", url}, "pass=p%20w%2A&url=" + encodedUrl},
        {"photo", {"--url", url}, "pass=p%20w%2A&url=" + encodedUrl + "&base64Enable=2"},
        {"photo", {"--url", url, "--base64", "off"}, "pass=p%20w%2A&url=" + encodedUrl + "&base64Enable=1"},
        {"event", {"--url", url}, "pass=p%20w%2A&url=" + encodedUrl},
        {"qrcode", {"--url", url}, "pass=p%20w%2A&url=" + encodedUrl},
        {"identify", {"--url", url, "--base64", "off"}, "pass=p%20w%2A&callbackUrl=" + encodedUrl + "&base64Enable=1"},
        {"portrait", {"--url", url}, "pass=p w*&url=http://10.0.0.5:8888/cb?a=1%26b=中 文"},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + (c.options.size() > 2 ? c.options[2] + c.options[3] : ""));
        Terminal terminal;
        std::vector<std::string> args{"set", c.setting, "--ip", terminal.ip(), "--pass", "p w*"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = runInProcess(args);
        EXPECT_EQ(run.code, 0) << run.err;

        // The same values through the window's own command and client.
        const fleet::SettingName& setting = *fleet::findSetting(c.setting);
        fleet::FieldMap fields;
        fields.setText("IP", terminal.ip());
        fields.setText("pass", "p w*");
        fields.setText(setting.valueControl, setting.name == std::string("password") ? c.options[1] : url);
        fields.setText("intervalEdit", c.options.size() > 3 ? c.options[3] : "10");
        if (setting.hasBase64Switch) fields.setChecked(setting.base64Control, c.options.size() < 3);
        WindowTransport window;
        commands::runCommand(setting.command(), fields, window);

        const std::vector<std::string> requests = terminal.requests(2);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0], requests[1]);
        EXPECT_EQ(requestBody(requests[0]), c.body);
        EXPECT_EQ(requests[0].substr(0, requests[0].find(' ')),
                  setting.command().transport == commands::TransportKind::Put ? "PUT" : "POST");
    }
}

TEST(SetCommandTest, PrintsWhatTheWindowLogs)
{
    const struct {
        const char* name;
        std::string body;
        int code;
        std::string out;
    } cases[] = {
        {"Accepted", "{\"success\":true}", 0, "{\"success\":true}\n任务回调地址设置成功\n"},
        {"Refused", "{\"success\":false,\"msg\":\"密码错误\"}", 1,
         "{\"success\":false,\"msg\":\"密码错误\"}\n任务回调地址设置失败: 密码错误\n"},
        {"EmptyAnswer", "", 1, "接口设置失败\n"},
        // Only an answer that says so counts as success.
        {"TwoLines", "ok\nfine", 1, "ok\nfine\n任务回调地址: the answer does not say whether the setting took\n"},
        // A terminal cannot drive the operator's console.
        {"EscapeSequence", "\x1b[2J{}", 1, "\\x1B[2J{}\n任务回调地址: the answer does not say whether the setting took\n"},
        // The refusal's reason is the terminal's text too: it can neither
        // retitle the window nor print a green success on a line of its own.
        {"EscapeSequenceInRefusal",
         "{\"success\":false,\"msg\":\"\\u001b]0;pwned\\u0007\\r\\n\\u001b[32m任务回调地址设置成功\"}", 1,
         "{\"success\":false,\"msg\":\"\\u001b]0;pwned\\u0007\\r\\n\\u001b[32m任务回调地址设置成功\"}\n"
         "任务回调地址设置失败: \\x1B]0;pwned\\x07 \\x1B[32m任务回调地址设置成功\n"},
        {"ConflictingSuccess", "{\"success\":false,\"msg\":\"pass error\",\"success\":true}", 1,
         "{\"success\":false,\"msg\":\"pass error\",\"success\":true}\n"
         "任务回调地址: the answer says both that the setting took and that it did not\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal(c.body);
        const RunResult run =
            runInProcess({"set", "task", "--ip", terminal.ip(), "--pass", "x", "--url", "http://a/"});
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// Blank values clear a terminal's password or callback: sent only on request
// (without it, ProgramTest shows exit 2 with nothing sent).
TEST(SetCommandTest, AllowEmptySendsBlankValues)
{
    const struct {
        const char* name;
        std::vector<std::string> args;  // after --ip
        std::string body;
    } cases[] = {
        {"EmptyUrl", {"task", "--pass", "x", "--url", ""}, "pass=x&url="},
        {"EmptyPassword", {"event", "--pass", "", "--url", "http://a/"}, "pass=&url=http://a/"},
        {"EmptyNewPassword", {"password", "--pass", "x", "--new-pass", ""}, "oldPass=x&newPass="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal;
        std::vector<std::string> args{"set", c.args[0], "--ip", terminal.ip(), "--allow-empty"};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const RunResult run = runInProcess(args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(requestBody(terminal.requests(1).at(0)), c.body);

        args.erase(args.begin() + 4);  // without --allow-empty
        const RunResult refused = runInProcess(args);
        EXPECT_EQ(refused.code, 2);
        EXPECT_NE(refused.err.find("--allow-empty sends it anyway"), std::string::npos) << refused.err;
        EXPECT_EQ(terminal.connections(), 1);
    }
}

// A terminal that trickles its header never falls silent for the read
// time-out; the overall deadline still ends the command.
TEST(SetCommandTest, DeadlineEndsATricklingTerminal)
{
    testsupport::FakeTerminal::Script script;
    for (const char c : std::string("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n{\"success\":true}")) {
        script.push_back(testsupport::FakeTerminal::send(std::string(1, c)));
        script.push_back(testsupport::FakeTerminal::pause(std::chrono::milliseconds(100)));
    }
    Terminal terminal(script);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = runInProcess(
        {"set", "task", "--ip", terminal.ip(), "--pass", "x", "--url", "http://a/", "--deadline", "1"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "no complete answer within 1 s\n");
    EXPECT_EQ(run.out, "接口设置失败\n");
}

// Nothing is cut on the way: a long URL reaches the terminal whole through
// either body, and a line break typed into the password adds no field.
TEST(SetCommandTest, ValuesReachTheTerminalWholeAndAlone)
{
    const std::string longUrl = "http://10.0.0.5/" + std::string(10040 - 16, 'a');
    const struct {
        const char* setting;
        std::string pass;
        std::string body;
    } cases[] = {
        {"task", "x", "pass=x&url=" + longUrl},
        {"portrait", "x", "pass=x&url=" + longUrl},
        {"portrait", "x\r\nurl=http://evil/", "pass=x%0D%0Aurl=http://evil/&url=" + longUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Terminal terminal;
        const RunResult run =
            runInProcess({"set", c.setting, "--ip", terminal.ip(), "--pass", c.pass, "--url", longUrl});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(requestBody(terminal.requests(1).at(0)), c.body);
    }
}

TEST(SetCommandTest, FailedRequestMessageGoesToStandardError)
{
    Terminal terminal({testsupport::FakeTerminal::send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")});
    const RunResult notFound =
        runInProcess({"set", "portrait", "--ip", terminal.ip(), "--pass", "x", "--url", "http://a/"});
    EXPECT_EQ(notFound.code, 1);
    EXPECT_EQ(notFound.err, "接口未实现\nHTTP/1.1 404 Not Found\n");
    EXPECT_EQ(notFound.out, "接口设置失败\n");

    // Nothing listens on 8090 of a fresh address.
    const RunResult refused =
        runInProcess({"set", "event", "--ip", nextLoopbackAddress(), "--pass", "x", "--url", "http://a/"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err,
              "Socket Error # 10061\r\nConnection refused.\n连接失败,请确认设备是否在同一网络内\n");
    EXPECT_EQ(refused.out, "接口设置失败\n");
}

}  // namespace
}  // namespace cli::test
