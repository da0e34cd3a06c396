// callbacksetup-cli listen against loopback senders: the answer, the lines,
// the expected table with its exit codes, the report, saved bodies, bad
// input, and Ctrl+C.

#include "CliTestSupport.h"

#include "cli/CliApp.h"
#include "text/Csv.h"
#include "testsupport/FakeTerminal.h"
#include "testsupport/HttpClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>

#ifndef _WIN32
#include <signal.h>
#endif

namespace cli::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::HttpClient;

// listen run in this process on its own thread, so the test can call it
// while it runs and press Ctrl+C through the flag.
class ListenProcess {
public:
    // The run starts inside the constructor, so a test may send callbacks right after it. Nothing
    // here waits for the port to open; call() and rawCall() allow five seconds for the connection
    // instead.
    ListenProcess(std::vector<std::string> args, bool console = false,
                  text::Language language = text::Language::English) {
        // The program name and the command go in front, so a test gives just the options of listen
        // and args reads like a whole command line.
        args.insert(args.begin(), {"callbacksetup-cli", "listen"});
        // launch::async forces a thread of its own. A deferred task would not run until get(), so
        // nothing would listen and wait_for() would never say ready. The options are copied into
        // the lambda because the parameter is gone once the constructor returns, while this is
        // captured as a pointer, so the object must outlive the run.
        running_ = std::async(std::launch::async, [this, args, console, language] {
            Environment environment{out_, err_, in_, console, interrupted_, stopNow_, ""};
            environment.language = language;
            return runCli(args, environment);
        });
    }
    // A failed ASSERT leaves a test before result() is called, and a run without a time limit
    // would then go on forever. Raising the flag ends it. After result() the future is no longer
    // valid, because get() empties it, and waiting on it would be undefined, hence the check.
    ~ListenProcess() {
        interrupted_ = true;
        if (running_.valid()) running_.wait();
    }
    void pressCtrlC() { interrupted_ = true; }
    // Waits for the end (at most `limit`) and returns what the run gave.
    RunResult result(std::chrono::seconds limit = 20s) {
        // Call this once per object, since get() below uses up the future. On a timeout the
        // failure is recorded first and the run is then interrupted, so that get() has an end to
        // wait for and the output so far still reaches the caller.
        RunResult result;
        if (running_.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "listen did not end within " << limit.count() << " s";
            interrupted_ = true;
        }
        // get() comes before the streams are read: once it returns the run has ended, so str()
        // cannot race with a thread that is still writing.
        result.code = running_.get();
        result.out = out_.str();
        result.err = err_.str();
        return result;
    }

private:
    std::ostringstream out_, err_;
    std::istringstream in_;
    // Atomic because the test's thread sets it while the run reads it on another thread.
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stopNow_{false};
    // Declared last and so destroyed first, before the streams and flags that the run uses.
    std::future<int> running_;
};

// One callback from `from`; the answer's body, or "" when none came.
std::string call(std::uint16_t port, const std::string& from, const std::string& target,
                 const std::string& body = "{\"deviceKey\":\"K1\"}", const std::string& headers = "") {
    // The connection is made from the address `from`, so one test can play several terminals: each
    // 127.x.x.x address is a different sender to listen.
    auto client = HttpClient::connectWithin(5s, port, from);
    if (!client) {
        ADD_FAILURE() << "nothing listens on port " << port;
        return {};
    }
    EXPECT_TRUE(client->send(HttpClient::request("POST", target, body, headers)));
    const auto response = client->readResponse();
    // A connection without an answer gives the text "(no answer)", which cannot be mistaken for an
    // answer with an empty body. The empty string above stands for no connection at all.
    return response ? response->body() : std::string("(no answer)");
}

// The report must start with the three bytes of the UTF-8 byte order mark. They are cut off before
// parsing, or they would become part of the first column's name. The header row stays in as record
// 0, so a report on three addresses gives four records.
std::vector<std::vector<std::string>> csvRecords(const std::string& bytes) {
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const text::CsvParse parse = text::parseCsv(bytes.substr(3));
    EXPECT_FALSE(parse.error);
    std::vector<std::vector<std::string>> records;
    for (const text::CsvRecord& record : parse.records) records.push_back(record.fields);
    return records;
}

// Matches the clock time that starts a callback line, such as 09:15:02.123. Tests replace it with
// T and can then compare whole lines exactly.
const std::regex kTime("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d");
// Used with regex_match on the report's first and last columns, so the whole field must be a date
// and time, with nothing before or after.
const std::regex kDateTime("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d");

class ListenTest : public ::testing::Test {
protected:
    // Options for a run on loopback at this test's own port. The extra ones follow, so each test
    // names just what it is about.
    std::vector<std::string> base(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--bind", "127.0.0.1", "--port", std::to_string(port_)};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // The list is awkward on purpose of the checks that use it: a byte order mark, the name column
    // ahead of the address, a Chinese name, and a quoted name with a comma in it. A reader that
    // went by position or split at commas would get "Lift, east" wrong.
    std::string expectList() {
        return folder_.write("expect.csv", "\xEF\xBB\xBFname,IP\n大门,127.0.0.2\n\"Lift, east\",127.0.0.3\n");
    }

    TestFolder folder_;
    // googletest builds a new fixture for each TEST_F, so every test has its own port and folder.
    std::uint16_t port_ = testsupport::unusedLoopbackPort();
    // Just a path; the file is not created here, since listen refuses a report that exists unless
    // --force is given. It must follow folder_, which its initialiser uses.
    std::string report_ = folder_.path("callbacks.csv").string();
};

TEST_F(ListenTest, EndsOnceEveryExpectedTerminalCalledAndReportsWhatArrived) {
    const auto start = std::chrono::steady_clock::now();
    ListenProcess listen(base({"--expect", expectList(), "--within", "30", "--report", report_, "--answer",
                               "{\"result\":1,\"success\":true}"}));
    // An address outside the list is answered like the others but does not move the count of
    // arrivals. Its empty body gives a line that stops after "0 B".
    EXPECT_EQ(call(port_, "127.0.0.9", "/stranger", ""), "{\"result\":1,\"success\":true}");
    call(port_, "127.0.0.2", "/HeartBeat?sn=1");
    call(port_, "127.0.0.2", "/HeartBeat?sn=2");
    // The body carries a terminal control sequence from ESC to BEL. It is 32 bytes as sent: six
    // are the two Chinese characters and six the sequence. The printed line keeps that size but
    // shows the two control bytes as \x1B and \x07.
    call(port_, "127.0.0.2", "/eventCallBack", "{\"name\":\"张三\",\"msg\":\"\x1b]0;x\x07\"}");
    call(port_, "127.0.0.3", "/HeartBeat");
    const RunResult run = listen.result();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // not the 30 s limit

    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // A status line is redrawn with a carriage return, so without a console the output must not
    // contain one.
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "no status line when not on a console";
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "a sender's escape sequence reached the console";
    std::istringstream lines(run.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(std::regex_replace(line, kTime, "T"));
    const std::vector<std::string> expected{
        "Listening on http://127.0.0.1:" + std::to_string(port_) +
            "/, expecting 2 terminals, for at most 30 s (Ctrl+C ends)",
        "T 127.0.0.9 POST /stranger 0 B",
        "T 127.0.0.2 [大门] POST /HeartBeat?sn=1 18 B {\"deviceKey\":\"K1\"}",
        "arrived 1 of 2",
        "T 127.0.0.2 [大门] POST /HeartBeat?sn=2 18 B {\"deviceKey\":\"K1\"}",
        "T 127.0.0.2 [大门] POST /eventCallBack 32 B {\"name\":\"张三\",\"msg\":\"\\x1B]0;x\\x07\"}",
        "T 127.0.0.3 [Lift, east] POST /HeartBeat 18 B {\"deviceKey\":\"K1\"}",
        "arrived 2 of 2",
        "2 of 2 expected terminals called",
        "Report: " + report_,
    };
    EXPECT_EQ(got, expected);

    const auto records = csvRecords(folder_.read("callbacks.csv"));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"ip", "name", "first", "last", "count", "refused", "paths", "expected"}));
    // Checks the form of the two time columns and then replaces them with T, as their values
    // differ on each run. An empty time stays empty, so a terminal that never called does not look
    // like one that did.
    auto timesAsT = [](std::vector<std::string> record) {
        for (std::size_t column : {2u, 3u}) {
            EXPECT_TRUE(record[column].empty() || std::regex_match(record[column], kDateTime)) << record[column];
            if (!record[column].empty()) record[column] = "T";
        }
        return record;
    };
    // Paths are counted without their query: /HeartBeat?sn=1 and /HeartBeat?sn=2 make
    // /HeartBeat=2, and with one /eventCallBack the count is 3.
    EXPECT_EQ(timesAsT(records[1]),
              (std::vector<std::string>{"127.0.0.2", "大门", "T", "T", "3", "0", "/HeartBeat=2;/eventCallBack=1", "yes"}));
    EXPECT_EQ(timesAsT(records[2]),
              (std::vector<std::string>{"127.0.0.3", "Lift, east", "T", "T", "1", "0", "/HeartBeat=1", "yes"}));
    EXPECT_EQ(timesAsT(records[3]), (std::vector<std::string>{"127.0.0.9", "", "T", "T", "1", "0", "/stranger=1", "no"}));
}

TEST_F(ListenTest, TimeLimitWithTerminalsMissingFailsAndNamesThem) {
    // One of two terminals calls, so the run can end only by its limit of 2 s, and that shortfall
    // is what gives exit code 1.
    ListenProcess listen(base({"--expect", expectList(), "--within", "2", "--report", report_}));
    call(port_, "127.0.0.2", "/HeartBeat");
    const RunResult run = listen.result();
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("\n1 of 2 expected terminals called\nmissing:\n  127.0.0.3  Lift, east\n"),
              std::string::npos)
        << run.out;

    const auto records = csvRecords(folder_.read("callbacks.csv"));
    ASSERT_EQ(records.size(), 3u);
    // A listed terminal that never called still has its row, with empty times and paths and zero
    // counts, so the report alone tells who is missing.
    EXPECT_EQ(records[2], (std::vector<std::string>{"127.0.0.3", "Lift, east", "", "", "0", "0", "", "yes"}));
}

// A Chinese user reads the same run in Chinese: where it listens, the
// arrivals, and who is missing with what to check; addresses and names as they are.
TEST_F(ListenTest, AChineseUserReadsTheRunInChinese) {
    ListenProcess listen(base({"--expect", expectList(), "--within", "2", "--report", report_}), false,
                         text::Language::Chinese);
    call(port_, "127.0.0.2", "/HeartBeat");
    const RunResult run = listen.result();
    EXPECT_EQ(run.code, 1);
    for (const std::string& part :
         {std::string("127.0.0.1:") + std::to_string(port_) + "/ 接收回调，预期 2 台终端，最多 2 秒（按 Ctrl+C 结束）\n",
          std::string("\n已到达 1 / 2 台\n"),
          std::string("\n预期的 2 台终端中有 1 台发来了回调\n没有回调的终端 - 检查它们的心跳地址和网络：\n"
                      "  127.0.0.3  Lift, east\n报告：") + report_ + "\n"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
}

TEST_F(ListenTest, CtrlCEndsARunWithoutTimeLimitWell) {
    ListenProcess listen(base({"--expect", expectList(), "--report", report_}));
    call(port_, "127.0.0.2", "/HeartBeat");
    call(port_, "127.0.0.3", "/HeartBeat");
    // With --within, the second arrival would end the run, as in the first test. Without it the
    // list is no reason to stop, and the pause gives a run that stops too early the time to do so.
    std::this_thread::sleep_for(300ms);  // everyone arrived: it still listens
    listen.pressCtrlC();
    const RunResult run = listen.result();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(csvRecords(folder_.read("callbacks.csv")).size(), 3u);
}

TEST_F(ListenTest, OnAConsoleOneStatusLineStaysUnderTheCallbacks) {
    // The second argument says that output goes to a console, which turns on the status line and
    // leaves out the plain "arrived" lines.
    ListenProcess listen(base({"--expect", expectList(), "--within", "30"}), true);
    call(port_, "127.0.0.2", "/HeartBeat");
    call(port_, "127.0.0.3", "/HeartBeat");
    const RunResult run = listen.result();
    EXPECT_EQ(run.code, 0);
    // Each callback line first wipes the status line, then it is drawn again.
    EXPECT_NE(run.out.find("\rarrived 0 of 2, "), std::string::npos) << run.out;
    // The count moves on within the status line. "arrived 2 of 2" is not looked for, because that
    // arrival ends the run and the final count takes its place.
    EXPECT_NE(run.out.find("\rarrived 1 of 2, "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\narrived 1 of 2\n"), std::string::npos) << "no plain lines on a console";
    EXPECT_NE(run.out.find("\n2 of 2 expected terminals called\n"), std::string::npos) << "the final count";
    EXPECT_EQ(run.out.find("\x1b"), std::string::npos);
}

TEST_F(ListenTest, BodiesAreSavedUnderNamesOnlyTheReceiverChooses) {
    const fs::path bodies = folder_.path("bodies");
    ListenProcess listen(base({"--within", "1", "--save-bodies", bodies.string()}));
    // The path, the query and the Content-Disposition header each offer a file name that climbs
    // out of the folder. The ESC byte in the body must be saved as it is, unlike on the console,
    // where it is written out.
    call(port_, "127.0.0.5", "/../../escape.sh?file=../x.json", "first\x1b",
         "Content-Disposition: attachment; filename=\"../../evil\"\r\n");
    call(port_, "127.0.0.5", "/photo", std::string(100000, 'A'));
    const RunResult run = listen.result();
    EXPECT_EQ(run.code, 0) << "a time limit without a list just listens that long";

    std::vector<std::string> names;
    // The walk covers the whole test folder, not just bodies, so a file saved beside that folder
    // would raise the count above three: the folder itself and one file per callback.
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path(""))) {
        names.push_back(fs::relative(entry.path(), folder_.path("")).generic_string());
    }
    // A directory is walked in no fixed order. Sorted, "bodies" comes first because it is the
    // beginning of both other paths.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u) << run.out;
    EXPECT_EQ(names[0], "bodies");
    // A saved name is date, time and milliseconds, then the sender's address and a six-digit
    // number, here 000001 or 000002. Nothing from the request's path or headers fits this pattern.
    const std::regex saved("bodies/\\d{8}-\\d{6}-\\d{3}_127\\.0\\.0\\.5_00000([12])\\.bin");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(names[1], match, saved)) << names[1];
    // The captured last digit tells which body to expect, so the check does not depend on how the
    // two files sorted.
    EXPECT_EQ(folder_.read(names[1]), match[1] == "1" ? "first\x1b" : std::string(100000, 'A'));
    EXPECT_TRUE(std::regex_match(names[2], saved)) << names[2];
}

// Raw bytes from `from`; the answer's status, or 0 when none came.
unsigned rawCall(std::uint16_t port, const std::string& from, const std::string& bytes) {
    auto client = HttpClient::connectWithin(5s, port, from);
    if (!client) {
        ADD_FAILURE() << "nothing listens on port " << port;
        return 0;
    }
    // The bytes go out as given, which lets a test send a broken request. The result of send is
    // not checked, because a refusal may arrive before everything is written; the status is what
    // counts.
    client->send(bytes);
    const auto response = client->readResponse();
    return response ? response->result_int() : 0;
}

// The search goes on one character after each match, so matches may overlap. That matters for
// parts that begin and end with a line break: in "\nX\nX\n" the two lines share the middle break,
// and skipping a whole match would count one instead of two.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(ListenTest, RefusedRequestsGetALinePerSenderPerSecondAndCountInTheReport) {
    ListenProcess listen(base({"--expect", expectList(), "--report", report_}));
    // The filler alone is 17408 bytes, above the limit of 16 KiB, which is 16384.
    const std::string bigHeader =
        HttpClient::request("POST", "/HeartBeat", "{}", "X-Fill: " + std::string(17 * 1024, 'a') + "\r\n");
    // The name is four bytes in GBK, so the body is 9 + 4 + 2 = 15 bytes. The line gives that
    // size, marks the encoding and shows the name converted to UTF-8.
    call(port_, "127.0.0.2", "/HeartBeat", "{\"name\":\"\xd5\xc5\xc8\xfd\"}");  // GBK, as some terminals send
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rawCall(port_, "127.0.0.6", bigHeader), 431u);
    EXPECT_EQ(rawCall(port_, "127.0.0.3", "HELLO\r\n\r\n"), 400u);
    listen.pressCtrlC();
    const RunResult run = listen.result();
    // Ctrl+C without a time limit ends with 0 even though a listed terminal is missing. The same
    // shortfall at the end of --within gives 1.
    EXPECT_EQ(run.code, 0) << run.err;

    // Five refusals within a second: one line, the rest counted.
    const std::string out = std::regex_replace(run.out, kTime, "T");
    EXPECT_NE(out.find("\nT 127.0.0.2 [大门] POST /HeartBeat 15 B (GBK) {\"name\":\"张三\"}\n"), std::string::npos) << out;
    EXPECT_EQ(countOf(out, "\nT 127.0.0.6 refused 431: header over 16 KiB\n"), 1u) << out;
    EXPECT_EQ(countOf(out, "refused 431"), 1u) << out;
    EXPECT_EQ(countOf(out, "\nT 127.0.0.3 [Lift, east] refused 400: malformed request (bad method)\n"), 1u) << out;
    EXPECT_NE(out.find("\nrefused 6 requests from 2 senders, 4 of them not shown above\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n1 of 2 expected terminals called\n"), std::string::npos) << "a refusal is not a call";

    const auto records = csvRecords(folder_.read("callbacks.csv"));
    ASSERT_EQ(records.size(), 4u);
    auto countsOf = [](const std::vector<std::string>& record) {
        return std::vector<std::string>{record[0], record[4], record[5]};  // ip, count, refused
    };
    EXPECT_EQ(countsOf(records[1]), (std::vector<std::string>{"127.0.0.2", "1", "0"}));
    EXPECT_EQ(countsOf(records[2]), (std::vector<std::string>{"127.0.0.3", "0", "1"}));
    EXPECT_EQ(countsOf(records[3]), (std::vector<std::string>{"127.0.0.6", "0", "5"}));
}

// Eight senders announce 32 MiB bodies, all of the default --memory, and
// send a byte: terminals calling meanwhile are served at once. A request
// with a transfer coding the receiver cannot decode is refused, not taken
// for an empty callback.
TEST_F(ListenTest, TricklingSendersOfLargeBodiesLeaveTerminalsServed) {
    ListenProcess listen(base({"--report", report_}));
    // The clients are kept until the test ends, because destroying one would close its connection
    // and free what it holds.
    std::vector<std::unique_ptr<HttpClient>> tricklers;
    for (int i = 0; i < 8; ++i) {
        tricklers.push_back(HttpClient::connectWithin(5s, port_, "127.0.3." + std::to_string(i + 1)));
        ASSERT_TRUE(tricklers.back());
        // 33554432 bytes is exactly 32 MiB, the largest body that is not refused for its size.
        // With a single byte sent, the request stays open.
        ASSERT_TRUE(tricklers.back()->send("POST /photo HTTP/1.1\r\nHost: x\r\nContent-Length: 33554432\r\n\r\n{"));
    }
    for (int terminal = 1; terminal <= 6; ++terminal) {
        EXPECT_EQ(call(port_, "127.0.2." + std::to_string(terminal), "/HeartBeat"), "{\"success\":true}") << terminal;
    }
    // The name ends in "chunked" but is a different coding, so a comparison of the ending alone
    // would accept it.
    EXPECT_EQ(rawCall(port_, "127.0.0.9", "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n"), 501u);
    listen.pressCtrlC();
    const RunResult run = listen.result();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(countOf(run.out, " POST /HeartBeat 18 B "), 6u) << run.out;
    EXPECT_EQ(countOf(run.out, " 127.0.0.9 refused 501: transfer coding \"xchunked\" not supported\n"), 1u) << run.out;
    EXPECT_EQ(countOf(run.out, "127.0.0.9 POST"), 0u) << run.out;
    // The unfinished large bodies do not count as refused; the one refusal is the unknown coding.
    EXPECT_NE(run.out.find("\nrefused 1 request from 1 sender\n"), std::string::npos) << run.out;
}

// A large body takes --memory as its bytes come; one that does not fit
// beside another is answered 503 then, while small callbacks are served
// from the part kept for them.
TEST_F(ListenTest, BodiesBeyondTheMemoryBudgetAreAnswered503) {
    ListenProcess listen(base({"--memory", "1", "--report", report_}));
    const auto head = [](std::size_t length) {
        return "POST /photo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    auto holding = HttpClient::connectWithin(5s, port_, "127.0.2.1");
    ASSERT_TRUE(holding);
    // 512 KiB are announced but 300 KiB sent, so the request stays in progress while the others
    // below arrive.
    ASSERT_TRUE(holding->send(head(512 * 1024) + std::string(300 * 1024, 'p')));  // holds 512 KiB
    EXPECT_FALSE(holding->readResponse(300ms)) << "admitted, its body awaited";

    // 512 + 600 = 1112 KiB, more than the budget of 1024 KiB, so this one is refused while the
    // first keeps its place.
    EXPECT_EQ(rawCall(port_, "127.0.2.2", head(600 * 1024) + std::string(300 * 1024, 'q')), 503u);
    for (int terminal = 3; terminal <= 5; ++terminal) {
        EXPECT_EQ(call(port_, "127.0.2." + std::to_string(terminal), "/HeartBeat", std::string(64 * 1024, 'h')),
                  "{\"success\":true}");
    }
    // 300 + 212 = 512 KiB: the held body is now complete and gets its normal answer, so the
    // refusal of the other sender did it no harm.
    ASSERT_TRUE(holding->send(std::string(212 * 1024, 'p')));
    const auto served = holding->readResponse();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->result_int(), 200u);

    listen.pressCtrlC();
    const RunResult run = listen.result();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(countOf(run.out, " 127.0.2.2 refused 503: bodies in flight would pass the 1 MiB memory budget\n"), 1u)
        << run.out;
    EXPECT_EQ(countOf(run.out, " POST /photo 524288 B pppppppp"), 1u) << run.out;
    EXPECT_EQ(countOf(run.out, " POST /HeartBeat 65536 B hhhh"), 3u) << run.out;
    EXPECT_NE(run.out.find("\nrefused 1 request from 1 sender\n"), std::string::npos) << run.out;

    const auto records = csvRecords(folder_.read("callbacks.csv"));
    // The header, four senders that were served and the one that was refused.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5][0], "127.0.2.2") << "only ever refused: last";
    EXPECT_EQ(records[5][4], "0");
    EXPECT_EQ(records[5][5], "1");
}

TEST_F(ListenTest, HelpSaysWhatIsAnsweredAndWhatIsRefused) {
    const RunResult run = runInProcess({"listen", "--help"});
    for (const char* part : {"answered 200", "header over 16 KiB (431)", "body over 32 MiB (413)",
                             "malformed request (400)", "--memory", "beyond 1024 at once (503)",
                             "slower than 1 KiB/s once 10 s have passed (408)",
                             "a transfer coding other than chunked (501)", "at most one per sender per second"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    }
}

TEST_F(ListenTest, BadInputStopsBeforeListening) {
    boost::asio::io_context context;
    // Port 0 lets the system pick a free port. The acceptor lives until the test ends, so that
    // port is in use for every case that names it.
    boost::asio::ip::tcp::acceptor taken(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string takenPort = std::to_string(taken.local_endpoint().port());
    const std::string existing = folder_.write("existing.csv", "keep me");
    const std::string aFile = folder_.write("a-file", "x");
    const std::string bind = "--bind";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {"port in use", {bind, "127.0.0.1", "--port", takenPort}, "port " + takenPort + " on 127.0.0.1 is already in use"},
        {"not an address", {bind, "gate.local", "--port", takenPort}, "not an IP address: gate.local"},
        {"not this computer's address", {bind, "192.0.2.1", "--port", takenPort},
         "192.0.2.1 is not an address of this computer"},
        {"report exists", {"--report", existing}, "exists already; use --force"},
        {"no such list", {"--expect", folder_.path("missing.csv").string()}, "missing.csv"},
        {"list without ip", {"--expect", folder_.write("noip.csv", "name\nx\n")}, "noip.csv"},
        {"bodies folder is a file", {"--save-bodies", aFile}, "--save-bodies: not a folder"},
        {"time limit of zero", {"--within", "0"}, "--within"},
        {"port out of range", {"--port", "70000"}, "--port"},
    };
    for (const Case& c : cases) {
        // The lambda is called on the spot to put "listen" before the case's options. A case that
        // did start listening without a time limit would not return from here.
        const RunResult run = runInProcess([&] {
            std::vector<std::string> args{"listen"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return args;
        }());
        EXPECT_EQ(run.code, 2) << c.what;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.what << ": " << run.err;
    }
    EXPECT_EQ(folder_.read("existing.csv"), "keep me");
}

#ifndef _WIN32
TEST_F(ListenTest, CtrlCOnTheRealProgramEndsWithExitZeroAndTheReport) {
    const std::vector<std::string> args{"listen", "--bind", "127.0.0.1", "--port", std::to_string(port_), "--report",
                                        report_};
    // The callback gets the process id while the program runs. The signal is sent after the call
    // has been answered, so the report has a row for it beside the header.
    const RunResult run = runProgram(args, "", [&](int pid) {
        call(port_, "127.0.0.4", "/HeartBeat");
        ::kill(pid, SIGINT);
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("127.0.0.4 POST /HeartBeat"), std::string::npos) << run.out;
    EXPECT_EQ(csvRecords(folder_.read("callbacks.csv")).size(), 2u);
}
#endif

}  // namespace
}  // namespace cli::test
