// apply's report at the edges of a run, through the real program: a hard
// kill right after password changes, a disk that fills up during the run,
// a report that cannot be written at the end, and the list's order.

#include "CliTestSupport.h"

#include "text/Csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace cli::test {
namespace {

using testsupport::FakeTerminal;
using namespace std::chrono_literals;

// The report's records (without the header), each as its fields.
std::vector<std::vector<std::string>> recordsOf(const std::string& bytes)
{
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const text::CsvParse parse = text::parseCsv(bytes.substr(std::min<std::size_t>(3, bytes.size())));
    EXPECT_FALSE(parse.error);
    std::vector<std::vector<std::string>> records;
    for (std::size_t i = 1; i < parse.records.size(); ++i) records.push_back(parse.records[i].fields);
    return records;
}

FakeTerminal::Script answerAfter(std::chrono::milliseconds pause)
{
    return {FakeTerminal::pause(pause), FakeTerminal::send(httpAnswer("{\"success\":true}"))};
}

class ApplyReportTest : public ::testing::Test {
protected:
    void SetUp() override { writeConfig(config_, ConfigValues{}); }

    std::vector<std::string> args(const std::string& terminalsCsv, std::vector<std::string> extra = {})
    {
        std::vector<std::string> made{"apply", "--terminals", folder_.write("terminals.csv", terminalsCsv),
                                      "--config", config_, "--report", report_};
        made.insert(made.end(), extra.begin(), extra.end());
        return made;
    }

    TestFolder folder_;
    std::string config_ = folder_.path("config.ini").string();
    std::string report_ = folder_.path("report.csv").string();
};

// Terminals that end in the reverse of the list's order: the report still
// lists them as the list does.
TEST_F(ApplyReportTest, TheReportIsInTheListsOrder)
{
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip,name\n";
    for (int i = 0; i < 4; ++i) {
        terminals.push_back(std::make_unique<Terminal>(answerAfter(std::chrono::milliseconds(300 - 100 * i))));
        csv += terminals.back()->ip() + ",t" + std::to_string(i) + "\n";
    }
    const RunResult run = runSite(args(csv, {"--settings", "heartbeat,task", "--parallel", "4"}));
    EXPECT_EQ(run.code, 0) << run.err;
    const auto records = recordsOf(folder_.read("report.csv"));
    ASSERT_EQ(records.size(), 8u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i][1], "t" + std::to_string(i / 2)) << i;
        EXPECT_EQ(records[i][2], i % 2 == 0 ? "heartbeat" : "task") << i;
    }
}

// Answers around the cell's limit (4 KiB) and the read's (64 KiB), each
// from a terminal of its own: the cell says how much of what was read it
// leaves out, and that there was more where the read stopped.
TEST_F(ApplyReportTest, TheAnswerCellSaysHowMuchOfTheAnswerItLeavesOut)
{
    // A JSON answer of exactly `size` bytes.
    const auto answerOf = [](std::size_t size) {
        const std::string frame = "{\"success\":true,\"pad\":\"\"}";
        std::string body = frame;
        body.insert(body.size() - 2, size - frame.size(), 'x');
        return body;
    };
    const std::string notRead = "; longer than 64 KiB, not read to its end]";
    const struct {
        std::size_t size;
        std::string mark;  // what follows the first 4096 bytes; none for an answer kept whole
    } cases[] = {
        {4096, ""},
        {4097, "…[+1 B]"},
        {65536, "…[+61440 B]"},
        {65537, "…[+61440 B" + notRead},
        {std::size_t{1} << 20, "…[+61440 B" + notRead},
    };
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip,name\n";
    for (const auto& c : cases) {
        terminals.push_back(std::make_unique<Terminal>(answerOf(c.size)));
        csv += terminals.back()->ip() + "," + std::to_string(c.size) + "\n";
    }
    const RunResult run = runInProcess(args(csv, {"--settings", "task"}));
    EXPECT_EQ(run.code, 1) << run.err;  // an answer read only in part confirms nothing
    const auto records = recordsOf(folder_.read("report.csv"));
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i][1]);
        const std::string whole = answerOf(cases[i].size);
        EXPECT_EQ(records[i][5], cases[i].mark.empty() ? whole : whole.substr(0, 4096) + cases[i].mark);
    }
}

// Something stands where the report goes (--force lets the run start):
// the run ends with 1, the .partial stays with every row, and the message
// names it and says what to do.
TEST_F(ApplyReportTest, AReportThatCannotBeWrittenKeepsThePartialAndSaysWhere)
{
    Terminal one, two;
    std::filesystem::create_directory(folder_.path("report.csv"));
    const RunResult run =
        runSite(args("ip\n" + one.ip() + "\n" + two.ip() + "\n", {"--settings", "task", "--force"}));
    EXPECT_EQ(run.code, 1) << run.err;
    const std::string partial = report_ + ".partial";
    EXPECT_NE(run.err.find("error: cannot write the report " + report_), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("What was written as the run went is in " + partial), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--retry-failed " + partial), std::string::npos) << run.err;
    ASSERT_TRUE(std::filesystem::exists(partial));
    EXPECT_EQ(recordsOf(folder_.read("report.csv.partial")).size(), 2u);
}

// What a killed run left under a report's name is kept: a run given that
// name again is refused while its .partial stands, and sends nothing.
TEST_F(ApplyReportTest, AKilledRunsPartialIsNeverReplacedWithoutForce)
{
    Terminal one, two;
    const std::string csv = "ip\n" + one.ip() + "\n" + two.ip() + "\n";
    const std::string partial = report_ + ".partial";
    const std::string left = "\xEF\xBB\xBFip,name,setting,result\r\n127.0.0.9,,task,ok\r\n";
    folder_.write("report.csv.partial", left);

    const RunResult again = runSite(args(csv, {"--settings", "heartbeat,task"}));
    EXPECT_EQ(again.code, 2) << again.err;
    EXPECT_NE(again.err.find(partial + " exists already"), std::string::npos) << again.err;
    EXPECT_EQ(folder_.read("report.csv.partial"), left);
    EXPECT_EQ(one.requests(0).size() + two.requests(0).size(), 0u) << "the refused run sent something";

    const RunResult forced = runSite(args(csv, {"--settings", "heartbeat,task", "--force"}));
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_EQ(recordsOf(folder_.read("report.csv")).size(), 4u);
}

#ifndef _WIN32  // the hard kill and the file size limit are POSIX's

// Killed while every terminal has taken its new password and the next
// setting is under way: the .partial knows every password change, and a
// retry on it sends the rest with the new password.
TEST_F(ApplyReportTest, KillNineAfterThePasswordChangesThenRetryUsesTheNewPassword)
{
    constexpr int kTerminals = 6;
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip,password\n";
    for (int i = 0; i < kTerminals; ++i) {
        terminals.push_back(std::make_unique<Terminal>(answerAfter(400ms)));
        csv += terminals.back()->ip() + ",Old-Secret\n";
    }
    const RunResult killed = runSite(
        args(csv, {"--settings", "password,heartbeat,task", "--parallel", std::to_string(kTerminals), "--yes"}), "",
        [&](int pid) {
            const auto limit = std::chrono::steady_clock::now() + 20s;
            while (std::any_of(terminals.begin(), terminals.end(), [](const auto& t) { return t->connections() < 2; }) &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(2ms);
            std::this_thread::sleep_for(50ms);
            ::kill(pid, SIGKILL);
        });
    EXPECT_EQ(killed.code, 128 + SIGKILL);
    const std::string partial = report_ + ".partial";
    const auto before = recordsOf(folder_.read("report.csv.partial"));
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kTerminals)) << "a password change is missing";
    for (const auto& record : before) {
        EXPECT_EQ(record[2], "password");
        EXPECT_EQ(record[3], "ok");
    }

    const RunResult retry = runSite({"apply", "--terminals", folder_.path("terminals.csv").string(), "--config",
                                     config_, "--retry-failed", partial, "--report",
                                     folder_.path("retry.csv").string(), "--settings", "password,heartbeat,task"});
    EXPECT_EQ(retry.code, 0) << retry.err;
    for (const auto& terminal : terminals) {
        // The password, the heartbeat the kill cut off, then the retry's two.
        const std::vector<std::string> requests = terminal->requests(4);
        ASSERT_EQ(requests.size(), 4u);
        for (std::size_t i = 2; i < 4; ++i)
            EXPECT_EQ(requestBody(requests[i]).rfind("pass=cfg-NewSecret-2&", 0), 0u) << requestBody(requests[i]);
    }
    const auto after = recordsOf(folder_.read("retry.csv"));
    EXPECT_EQ(after.size(), 3u * kTerminals);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](const auto& record) { return record[3] == "ok"; }));
}

// The disk fills up during the run (a file size limit stands in for it):
// nothing more is sent once a row cannot be kept, the .partial holds whole
// rows up to there, the message says where the report stands and what to
// do, and a retry on the .partial completes the site.
TEST_F(ApplyReportTest, ADiskThatFillsUpStopsTheSendingAndThePartialCarriesTheRetry)
{
    constexpr std::size_t kTerminals = 40;
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip\n";
    for (std::size_t i = 0; i < kTerminals; ++i) {
        terminals.push_back(std::make_unique<Terminal>(answerAfter(20ms)));
        csv += terminals.back()->ip() + "\n";
    }
    const std::vector<std::string> first = args(csv, {"--settings", "task", "--parallel", "2"});

    // Room for the header and a dozen rows; the program gets the limit and
    // writes that cross it fail instead of ending it.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 1500;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const RunResult run = runSite(first);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(run.code, 1) << run.err;
    const std::string partial = report_ + ".partial";
    EXPECT_NE(run.err.find("error: cannot write " + partial), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no new request was sent after that"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--retry-failed " + partial), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(report_));
    const std::string kept = folder_.read("report.csv.partial");
    EXPECT_EQ(kept.back(), '\n') << "the .partial ends inside a row";
    const auto rows = recordsOf(kept);
    EXPECT_GE(rows.size(), 3u);
    const std::size_t contacted = static_cast<std::size_t>(std::count_if(
        terminals.begin(), terminals.end(), [](const auto& terminal) { return terminal->connections() > 0; }));
    EXPECT_LE(contacted, rows.size() + 4) << "the sending went on after the report failed";

    const RunResult retry = runSite({"apply", "--terminals", folder_.path("terminals.csv").string(), "--config",
                                     config_, "--retry-failed", partial, "--report",
                                     folder_.path("retry.csv").string(), "--settings", "task"});
    EXPECT_EQ(retry.code, 0) << retry.err;
    const auto after = recordsOf(folder_.read("retry.csv"));
    EXPECT_EQ(after.size(), kTerminals);
    for (const auto& terminal : terminals) EXPECT_LE(terminal->connections(), 2);
}

#endif

}  // namespace
}  // namespace cli::test
