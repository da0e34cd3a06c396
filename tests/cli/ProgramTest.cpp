// The real executable: exit codes of bad input (nothing is sent), the
// password from standard input, and Ctrl+C in the middle of a run.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

namespace cli::test {
namespace {

using testsupport::FakeTerminal;

#ifndef _WIN32

struct BadInput {
    const char* name;
    std::vector<std::string> args;  // {ip}, {terminals}, {config}, {report} are filled in
    std::string inError;            // part of what standard error must say
};

std::string filled(std::string arg, const std::map<std::string, std::string>& values)
{
    for (const auto& [key, value] : values) {
        if (arg == key) return value;
    }
    return arg;
}

// Each of these stops before anything is sent, with exit code 2.
TEST(ProgramTest, BadInputStopsWithExitCodeTwo)
{
    TestFolder folder;
    const std::string config = folder.path("config.ini").string();
    writeConfig(config, ConfigValues{});
    Terminal terminal;
    const std::map<std::string, std::string> values{
        {"{ip}", terminal.ip()},
        {"{config}", config},
        {"{terminals}", folder.write("terminals.csv", "ip\n" + terminal.ip() + "\n")},
        {"{malformed}", folder.write("malformed.csv", "ip,name\n" + terminal.ip() + ",ok\n1.2.3.4,\"open\n")},
        {"{noip}", folder.write("noip.csv", "address,name\n" + terminal.ip() + ",x\n")},
        {"{garbled}", folder.write("garbled.ini", "[pass]\n密码=enc:sodium:AAAA\n")},
        {"{existing}", folder.write("existing.csv", "keep me")},
        {"{badreport}", folder.write("badreport.csv", "ip,setting,result\n" + terminal.ip() + ",task,maybe\n")},
        {"{report}", folder.path("report.csv").string()},
        {"{missing}", folder.path("missing.csv").string()},
    };
    const std::vector<BadInput> cases{
        {"NoSubcommand", {}, "A subcommand is required"},
        {"UnknownSetting", {"set", "heart", "--ip", "{ip}", "--pass", "x", "--url", "u"}, "unknown setting"},
        {"MissingUrl", {"set", "task", "--ip", "{ip}", "--pass", "x"}, "--url is required"},
        {"MissingNewPass", {"set", "password", "--ip", "{ip}", "--pass", "x"}, "--new-pass is required"},
        {"MissingPass", {"set", "task", "--ip", "{ip}", "--url", "u"}, "--pass or --pass-stdin"},
        {"MissingIp", {"set", "task", "--pass", "x", "--url", "u"}, "--ip is required"},
        {"IntervalZero", {"set", "heartbeat", "--ip", "{ip}", "--pass", "x", "--url", "u", "--interval", "0"},
         "心跳间隔时间错误,请输入1-3600整数"},
        {"IntervalTooLarge", {"set", "heartbeat", "--ip", "{ip}", "--pass", "x", "--url", "u", "--interval", "3601"},
         "心跳间隔时间错误,请输入1-3600整数"},
        {"IntervalNoNumber", {"set", "heartbeat", "--ip", "{ip}", "--pass", "x", "--url", "u", "--interval", "1O"},
         "''1O'' is not a valid integer value."},
        {"IntervalForOtherSetting", {"set", "task", "--ip", "{ip}", "--pass", "x", "--url", "u", "--interval", "5"},
         "--interval applies only to heartbeat"},
        {"Base64NotOnOff", {"set", "photo", "--ip", "{ip}", "--pass", "x", "--url", "u", "--base64", "yes"},
         "--base64"},
        {"MalformedCsv", {"apply", "--terminals", "{malformed}", "--config", "{config}", "--report", "{report}"},
         "malformed.csv, line 3: a quoted field is never closed"},
        {"NoIpColumn", {"apply", "--terminals", "{noip}", "--config", "{config}", "--report", "{report}"},
         "line 1: the header row has no \"ip\" column"},
        {"UnreadableList", {"apply", "--terminals", "{missing}", "--config", "{config}", "--report", "{report}"},
         "missing.csv: cannot read the file"},
        {"MissingConfig", {"apply", "--terminals", "{terminals}", "--config", "{missing}", "--report", "{report}"},
         "cannot read the settings file"},
        {"ConfigPasswordNotOpened",
         {"apply", "--terminals", "{terminals}", "--config", "{garbled}", "--report", "{report}", "--settings",
          "task", "--allow-empty"},
         "the stored password cannot be opened"},
        {"UnknownSettingInList",
         {"apply", "--terminals", "{terminals}", "--config", "{config}", "--report", "{report}", "--settings",
          "task,nope"},
         "unknown setting \"nope\""},
        {"ApplyIntervalOutOfRange",
         {"apply", "--terminals", "{terminals}", "--config", "{config}", "--report", "{report}", "--interval", "0"},
         "心跳间隔时间错误"},
        {"ParallelZero",
         {"apply", "--terminals", "{terminals}", "--config", "{config}", "--report", "{report}", "--parallel", "0"},
         "--parallel"},
        {"ParallelTooMany",
         {"apply", "--terminals", "{terminals}", "--config", "{config}", "--report", "{report}", "--parallel", "257"},
         "--parallel"},
        {"ReportExists",
         {"apply", "--terminals", "{terminals}", "--config", "{config}", "--report", "{existing}"},
         "exists already; use --force"},
        {"NoTerminals", {"apply", "--config", "{config}", "--report", "{report}"}, "--terminals is required"},
        {"RetryOfNoReport",
         {"apply", "--terminals", "{terminals}", "--config", "{config}", "--report", "{report}", "--retry-failed",
          "{badreport}"},
         "badreport.csv, line 2: unknown result \"maybe\""},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(filled(arg, values));
        const RunResult run = runProgram(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_EQ(folder.read("existing.csv"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(folder.path("report.csv")));
}

TEST(ProgramTest, HelpAndVersionEndWell)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"set", "--help"}, {"apply", "--help"}}) {
        const RunResult run = runProgram(args);
        EXPECT_EQ(run.code, 0);
        EXPECT_FALSE(run.out.empty());
    }
}

TEST(ProgramTest, PasswordFromStandardInput)
{
    Terminal terminal;
    const RunResult run = runProgram(
        {"set", "qrcode", "--ip", terminal.ip(), "--pass-stdin", "--url", "http://a/"}, "Stdin-Secret 5\r\nnext\n");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(requestBody(terminal.requests(1).at(0)), "pass=Stdin-Secret%205&url=http://a/");
}

// Ctrl+C: the running request finishes, no new one starts, the report lists
// the rest as skipped, and the exit code is 130.
TEST(ProgramTest, CtrlCWritesTheReportAndEndsWith130)
{
    TestFolder folder;
    const std::string config = folder.path("config.ini").string();
    writeConfig(config, ConfigValues{});
    // Slow terminals: each answer takes a while, so the run is still going.
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip\n";
    for (int i = 0; i < 3; ++i) {
        terminals.push_back(std::make_unique<Terminal>(FakeTerminal::Script{
            FakeTerminal::pause(std::chrono::milliseconds(300)),
            FakeTerminal::send(httpAnswer("{\"success\":true}"))}));
        csv += terminals.back()->ip() + "\n";
    }
    const std::string report = folder.path("report.csv").string();
    const RunResult run = runProgram(
        {"apply", "--terminals", folder.write("terminals.csv", csv), "--config", config, "--report", report,
         "--parallel", "1"},
        "", [&](int pid) {
            // Interrupt while the first terminal's second request is under way.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (terminals[0]->connections() < 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(pid, SIGINT);
        });
    EXPECT_EQ(run.code, 130) << run.err;
    EXPECT_EQ(terminals[0]->connections(), 2);
    EXPECT_EQ(terminals[1]->connections(), 0);
    EXPECT_EQ(terminals[2]->connections(), 0);

    const std::string written = folder.read("report.csv");
    std::size_t ok = 0, skipped = 0;
    for (std::size_t at = written.find(",ok,"); at != std::string::npos; at = written.find(",ok,", at + 1)) ++ok;
    for (std::size_t at = written.find(",skipped,"); at != std::string::npos; at = written.find(",skipped,", at + 1))
        ++skipped;
    EXPECT_EQ(ok, 2u);
    EXPECT_EQ(skipped, 3u * 7u - 2u);
    EXPECT_NE(run.out.find("3 terminals: 0 ok, 0 refused, 0 unconfirmed, 0 failed, 3 skipped"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("stopping: waiting for 1 running terminals (Ctrl+C again to stop now)\n"),
              std::string::npos)
        << run.err;
}

#endif

}  // namespace
}  // namespace cli::test
