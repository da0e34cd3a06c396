// The real executable: exit codes of bad input (nothing is sent), the
// password from standard input and from a console, stop requests, and the
// line ends it writes.

#include "CliTestSupport.h"

#include "text/Csv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace cli::test {
namespace {

using testsupport::FakeTerminal;

#ifndef _WIN32

// One rejected command line. Arguments in braces stand for files and addresses that exist only
// once the test runs.
struct BadInput {
    const char* name;
    std::vector<std::string> args;  // {ip}, {terminals}, {config}, {report} are filled in
    std::string inError;            // part of what standard error must say
};

// An argument is replaced when the whole of it equals a key, never in part. One that matches no
// key goes to the program as it is, so a new placeholder needs its entry in the map.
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
    // This terminal would answer, so a command that got past its checks would show up as a
    // connection. Its address is in the lists as well as in the --ip options.
    Terminal terminal;
    // Building the map also writes the input files. {report} and {missing} are just paths: the
    // first must still be absent at the end, the second stands for a file that cannot be read.
    const std::map<std::string, std::string> values{
        {"{ip}", terminal.ip()},
        {"{config}", config},
        {"{terminals}", folder.write("terminals.csv", "ip\n" + terminal.ip() + "\n")},
        {"{malformed}", folder.write("malformed.csv", "ip,name\n" + terminal.ip() + ",ok\n1.2.3.4,\"open\n")},
        {"{headeronly}", folder.write("headeronly.csv", "ip,name\n")},
        {"{noip}", folder.write("noip.csv", "address,name\n" + terminal.ip() + ",x\n")},
        {"{garbled}", folder.write("garbled.ini", "[pass]\n密码=enc:sodium:AAAA\n")},
        {"{existing}", folder.write("existing.csv", "keep me")},
        {"{badreport}", folder.write("badreport.csv", "ip,setting,result\n" + terminal.ip() + ",task,maybe\n")},
        {"{report}", folder.path("report.csv").string()},
        {"{missing}", folder.path("missing.csv").string()},
    };
    // Each case breaks one thing and is otherwise complete, so that the expected message is the
    // first one due. The interval is tried just outside its range on both sides, at 0 and 3601,
    // and --parallel at 0 and 257.
    const std::vector<BadInput> cases{
        {"NoSubcommand", {}, "a command is required"},
        {"UnknownCommand", {"bogus", "--ip", "{ip}"}, "unknown command 'bogus'"},
        {"EmptyPassword", {"set", "task", "--ip", "{ip}", "--pass", "", "--url", "u"}, "the password is empty"},
        {"EmptyPasswordFromStdin", {"set", "task", "--ip", "{ip}", "--pass-stdin", "--url", "u"},
         "the password is empty"},
        {"EmptyUrl", {"set", "task", "--ip", "{ip}", "--pass", "x", "--url", ""}, "--url is empty"},
        {"EmptyNewPass", {"set", "password", "--ip", "{ip}", "--pass", "x", "--new-pass", ""}, "--new-pass is empty"},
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
         "--interval: '1O' is not a number"},
        {"IntervalForOtherSetting", {"set", "task", "--ip", "{ip}", "--pass", "x", "--url", "u", "--interval", "5"},
         "--interval applies only to heartbeat"},
        {"Base64NotOnOff", {"set", "photo", "--ip", "{ip}", "--pass", "x", "--url", "u", "--base64", "yes"},
         "--base64"},
        {"MalformedCsv", {"apply", "--terminals", "{malformed}", "--config", "{config}", "--report", "{report}"},
         "malformed.csv, line 3: a quoted field is never closed"},
        {"NoIpColumn", {"apply", "--terminals", "{noip}", "--config", "{config}", "--report", "{report}"},
         "line 1: the header row has no address column (ip, IP地址, 地址, 设备IP); it has: address, name"},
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
        {"EmptyList", {"apply", "--terminals", "{headeronly}", "--config", "{config}", "--report", "{report}"},
         "headeronly.csv lists no terminal"},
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
        // Standard output stays empty, so a script that reads it does not take an error for a
        // result.
        EXPECT_EQ(run.out, "");
    }
    // Checked once after the loop: the cases share one terminal, so a connection from any of them
    // would be counted here.
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_EQ(folder.read("existing.csv"), "keep me");
    // The path was given to many of the apply cases, and none may leave even an empty report
    // behind.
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

// The packages are named after project()'s version: the program must tell the same one.
TEST(ProgramTest, VersionIsTheProjectVersion)
{
    // The macro must be a string literal, because the compiler joins it with the line break that
    // follows.
    EXPECT_EQ(runProgram({"--version"}).out, CALLBACKSETUP_PROJECT_VERSION "\n");
}

TEST(ProgramTest, PasswordFromStandardInput)
{
    Terminal terminal;
    // The input has a second line and a CR before the first line break. The password is the first
    // line without that CR.
    const RunResult run = runProgram(
        {"set", "qrcode", "--ip", terminal.ip(), "--pass-stdin", "--url", "http://a/"}, "Stdin-Secret 5\r\nnext\n");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no prompt when the password comes from a pipe";
    // The space in the password is sent as %20, while the address is sent as given.
    EXPECT_EQ(requestBody(terminal.requests(1).at(0)), "pass=Stdin-Secret%205&url=http://a/");
}

// Tries the condition every 10 ms and returns false once the limit has passed. The condition is
// tried before the clock is looked at, so one that already holds succeeds without a pause.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool echoes(int terminal)
{
    termios mode{};
    // A mode that cannot be read counts as no echo. The console test therefore asserts that echo
    // is on before it starts the program.
    return ::tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

// What the console showed: everything the program and the line discipline
// wrote to the terminal.
std::string drain(int master)
{
    std::string shown;
    char buffer[256];
    pollfd ready{master, POLLIN, 0};
    // Reads until nothing has come for 50 ms. Without the poll, read would block as soon as the
    // terminal had no more to give.
    while (::poll(&ready, 1, 50) > 0) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return shown;
}

// A pseudo-terminal as standard input: the program prompts on standard error,
// echo is off while the person types, and back on however the reading ends.
TEST(ProgramTest, PasswordTypedOnAConsoleIsNotEchoed)
{
    struct Case {
        const char* name;
        bool interrupt;  // Ctrl+C at the prompt instead of typing
        int code;
    };
    for (const Case c : {Case{"Typed", false, 0}, Case{"CtrlCAtThePrompt", true, 130}}) {
        SCOPED_TRACE(c.name);
        // The master side plays the person at the keyboard and the screen; the slave side becomes
        // the program's standard input.
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Echo must be on at first, or the wait for it to go off would succeed before the program
        // had done anything.
        ASSERT_TRUE(echoes(slave));
        Terminal terminal;
        std::string shown;
        bool echoOffAtPrompt = false;
        std::chrono::steady_clock::duration afterCtrlC{};
        TestFolder folder;
        const RunResult run = runProgram(
            {"set", "event", "--ip", terminal.ip(), "--pass-stdin", "--url", "http://a/"}, "",
            [&](int pid) {
                // The prompt is on standard error, which runProgram reads at
                // the end; watch the terminal's mode instead.
                echoOffAtPrompt = waitFor([&] { return !echoes(slave); });
                if (c.interrupt) {
                    const auto sent = std::chrono::steady_clock::now();
                    ::kill(pid, SIGINT);
                    // The time is taken until echo is back, which is what the person at the
                    // console notices.
                    waitFor([&] { return echoes(slave); });
                    afterCtrlC = std::chrono::steady_clock::now() - sent;
                } else {
                    // 13 is the password's 12 characters and the line break that ends the typed
                    // line. A failed ASSERT here leaves just the lambda, and the run goes on to
                    // its own limit.
                    ASSERT_EQ(::write(master, "Pty-Secret 7\n", 13), 13);
                }
            },
            std::chrono::seconds(30), slave);
        // Read while both sides are still open and after the program has ended, so that all it
        // caused to appear is included.
        shown = drain(master);
        EXPECT_TRUE(echoOffAtPrompt);
        EXPECT_EQ(run.code, c.code) << run.err;
        // rfind with position 0 can match only at the start, so the prompt must be the first thing
        // on standard error.
        EXPECT_EQ(run.err.rfind("Password of " + terminal.ip() + ": ", 0), 0u) << run.err;
        // The test still holds the slave side open, so the mode the program left behind can be
        // read after its end.
        EXPECT_TRUE(echoes(slave)) << "echo restored";
        EXPECT_EQ(shown.find("Pty-Secret"), std::string::npos) << shown;
        if (c.interrupt) {
            EXPECT_LT(afterCtrlC, std::chrono::seconds(2));
            EXPECT_EQ(terminal.connections(), 0);
        } else {
            // The typed password arrives without its line break and with the space as %20, which
            // shows that the input was read in full although it was not echoed.
            EXPECT_EQ(requestBody(terminal.requests(1).at(0)), "pass=Pty-Secret%207&url=http://a/");
        }
        ::close(master);
        ::close(slave);
    }
}

// set against a terminal that never answers: any stop request ends it at
// once with 130, the request left behind.
TEST(ProgramTest, StopRequestsEndSetAtOnce)
{
    const struct {
        const char* name;
        std::vector<int> signals;
    } cases[] = {
        {"CtrlC", {SIGINT}},
        {"CtrlCTwice", {SIGINT, SIGINT}},
        {"Terminate", {SIGTERM}},
        {"HangUp", {SIGHUP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script only waits for the client to close, so the request would stay open until its
        // time ran out if the signal did not end it.
        Terminal silent(FakeTerminal::Script{FakeTerminal::awaitClientClose()});
        std::chrono::steady_clock::time_point signalled;
        const RunResult run = runProgram(
            {"set", "task", "--ip", silent.ip(), "--pass", "x", "--url", "http://a/"}, "", [&](int pid) {
                // The signal must not come before the connection, or the test would show how the
                // program stops while starting, not during a request.
                ASSERT_TRUE(waitFor([&] { return silent.connections() > 0; }));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the request is out
                signalled = std::chrono::steady_clock::now();
                for (const int signal : c.signals) {
                    ::kill(pid, signal);
                    // A signal that arrives while the same one is still pending is merged with it.
                    // The gap lets the second Ctrl+C count as one of its own.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        // The clock runs from just before the first signal to the end of the program, pauses
        // included.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
        EXPECT_EQ(run.code, 130) << run.err;
        EXPECT_NE(run.err.find("Interrupted"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A command that does not return after a stop-now request (here: still
// waiting for a password on a pipe that stays open) is ended with 130 a few
// seconds later.
TEST(ProgramTest, StopNowEndsTheProgramEvenWhenTheCommandHangs)
{
    // The test keeps the write end open and writes nothing, so the program's read sees neither
    // data nor the end of input.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    std::chrono::steady_clock::time_point signalled;
    const RunResult run = runProgram(
        {"set", "task", "--ip", nextLoopbackAddress(), "--pass-stdin", "--url", "http://a/"}, "",
        [&](int pid) {
            // Gives the program time to get to its read; the hang has to be under way when the
            // signal comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            signalled = std::chrono::steady_clock::now();
            ::kill(pid, SIGTERM);
        },
        std::chrono::seconds(30), input[0]);
    const auto took = std::chrono::steady_clock::now() - signalled;
    ::close(input[0]);
    ::close(input[1]);
    EXPECT_EQ(run.code, 130);
    // The lower bound shows that the command really hung and was ended by the delayed stop. The
    // upper bound shows that this delay is a matter of seconds, far below the 30 s allowed for the
    // run.
    EXPECT_GT(took, std::chrono::seconds(4));
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_NE(run.err.find("Stopped: the command did not end in time."), std::string::npos) << run.err;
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
        // Held by pointer, so a terminal that is already serving stays where it is when the vector
        // grows.
        terminals.push_back(std::make_unique<Terminal>(FakeTerminal::Script{
            FakeTerminal::pause(std::chrono::milliseconds(300)),
            FakeTerminal::send(httpAnswer("{\"success\":true}"))}));
        csv += terminals.back()->ip() + "\n";
    }
    const std::string report = folder.path("report.csv").string();
    // With --parallel 1 a single terminal is worked on at a time, so the other two have not been
    // contacted when the signal comes.
    const RunResult run = runProgram(
        {"apply", "--terminals", folder.write("terminals.csv", csv), "--config", config, "--report", report,
         "--parallel", "1"},
        "", [&](int pid) {
            // Interrupt while the first terminal's second request is under way.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The second connection means the first request is done. The answer to the second
            // takes 300 ms and the check runs every 5 ms, so the signal falls within that request.
            while (terminals[0]->connections() < 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(pid, SIGINT);
        });
    EXPECT_EQ(run.code, 130) << run.err;
    // One request was finished and one running at the signal. The running one was allowed to end,
    // and no third was opened.
    EXPECT_EQ(terminals[0]->connections(), 2);
    EXPECT_EQ(terminals[1]->connections(), 0);
    EXPECT_EQ(terminals[2]->connections(), 0);

    // The first three bytes are the byte order mark, as in the report of listen, and are no part
    // of the header's first name.
    const text::CsvParse written = text::parseCsv(folder.read("report.csv").substr(3));
    ASSERT_FALSE(written.error);
    std::size_t ok = 0, skipped = 0;
    // Starts at 1 to pass over the header. Column 3 holds the result, and each comparison adds 1
    // or 0.
    for (std::size_t i = 1; i < written.records.size(); ++i) {
        ok += written.records[i].fields.at(3) == "ok";
        skipped += written.records[i].fields.at(3) == "skipped";
    }
    EXPECT_EQ(ok, 2u);
    // Three terminals with seven settings each make 21 rows. Two are ok, so 19 are skipped: work
    // that was not begun is listed too.
    EXPECT_EQ(skipped, 3u * 7u - 2u);
    // The first terminal has two ok rows and five skipped ones and counts as skipped, which is why
    // no terminal is ok here.
    EXPECT_NE(run.out.find("3 terminals: 0 ok, 0 refused, 0 unconfirmed, 0 failed, 3 skipped"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("stopping: waiting for 1 running terminals (Ctrl+C again to stop now)\n"),
              std::string::npos)
        << run.err;
}

#endif

// Each line end written once: CR LF on Windows, LF elsewhere; a text's own
// CR LF (a terminal's answer, a socket error) as it came. Windows' text mode
// would turn CR LF into CR CR LF.
TEST(ProgramTest, LineEndsAreWrittenOnce)
{
#ifdef _WIN32
    const std::string nl = "\r\n";
#else
    const std::string nl = "\n";
#endif
    // The answer has one CR LF and one bare LF. Only the bare one may become the platform's line
    // end; the other must come out unchanged.
    Terminal terminal("{\"success\":false,\r\n\"msg\":\"x\"\n}");
    const RunResult answered =
        runProgram({"set", "task", "--ip", terminal.ip(), "--pass", "x", "--url", "http://a/"});
    // The terminal answered but refused the setting, which gives 1. Code 2 is kept for input that
    // stops before anything is sent.
    EXPECT_EQ(answered.code, 1) << answered.err;
    EXPECT_EQ(answered.out, "{\"success\":false,\r\n\"msg\":\"x\"" + nl + "}" + nl + "任务回调地址设置失败: x" + nl);

    // Nothing listens on 8090 of a fresh address.
    const RunResult refused =
        runProgram({"set", "event", "--ip", nextLoopbackAddress(), "--pass", "x", "--url", "http://a/"});
    EXPECT_EQ(refused.code, 1);
    // The first message has a CR LF inside it that stays the same on each platform, while the ends
    // of both lines are the platform's own. The reason goes to standard error and the result line
    // to standard output.
    EXPECT_EQ(refused.err, "Socket Error # 10061\r\nConnection refused." + nl + "连接失败,请确认设备是否在同一网络内" + nl);
    EXPECT_EQ(refused.out, "接口设置失败" + nl);
}

}  // namespace
}  // namespace cli::test
