// callbacksetup-cli report, the real executable: the handover page of a run
// and its retry, where it goes, the language of the user, and input it
// refuses with a message and a non-zero exit.

#include "CliTestSupport.h"

#include "testsupport/ScopedEnvironment.h"

#include <gtest/gtest.h>


namespace cli::test {
namespace {

const std::string kReportHeader = "\xEF\xBB\xBFip,name,setting,result,message,answer,ms,time,cause,value\r\n";

// A run in which the second terminal was switched off, and the retry that reached it.
const std::string kRun = kReportHeader +
                         "127.0.0.1,Gate,heartbeat,ok,ok,,30,2026-12-16 09:30:01,ok,http://10.9.8.7:8888/hb interval=10\r\n"
                         "127.0.0.2,Hall,heartbeat,failed,timed out,,2000,2026-12-16 09:30:03,connect-timeout,\r\n";
const std::string kRetry = kReportHeader +
                           "127.0.0.1,Gate,heartbeat,ok,ok,,30,2026-12-16 09:30:01,ok,http://10.9.8.7:8888/hb interval=10\r\n"
                           "127.0.0.2,Hall,heartbeat,ok,ok,,31,2026-12-16 10:02:00,ok,http://10.9.8.7:8888/hb interval=10\r\n";

TEST(ReportCommandTest, WritesThePageOfARunAndItsRetry)
{
    TestFolder folder;
    const std::string run = folder.write("run.csv", kRun);
    const std::string retry = folder.write("retry.csv", kRetry);
    const std::string out = folder.path("handover.html").string();
    const RunResult result = runProgram({"report", run, retry, "--out", out, "--title", "Tower <B>"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("2 terminals: 2 ok"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Handover page: " + out), std::string::npos) << result.out;
    const std::string page = folder.read("handover.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
    EXPECT_NE(page.find("<h1>Tower &lt;B&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find("run.csv<br>retry.csv"), std::string::npos);
    // The retry's row of the hall counts, not the run's.
    EXPECT_EQ(page.find("connect"), std::string::npos);
    EXPECT_EQ(page.find("What needs attention"), std::string::npos);
}

// An unfinished run: the page says so at its top, and the console warns and
// names the retry, instead of looking all ok.
TEST(ReportCommandTest, SaysWhenTheRunDidNotFinish)
{
    TestFolder folder;
    const std::string cutOff = kReportHeader +
                               "127.0.0.1,Gate,heartbeat,ok,ok,,30,2026-12-16 09:30:01,ok,\r\n"
                               "127.0.0.1,Gate,task,ok,ok,,30,2026-12-16 09:30:01,ok,\r\n"
                               "127.0.0.2,Hall,heartbeat,ok,ok,,31,2026-12-16 09:30:02,ok,\r\n";
    const struct {
        const char* file;
        std::string report;
        const char* why;
    } cases[] = {
        {"run.csv.partial", kRetry, "(the report is a .partial)"},
        {"copied.csv", cutOff, "(1 terminals have rows of only some of the settings)"},
    };
    for (const auto& c : cases) {
        const std::string report = folder.write(c.file, c.report);
        const std::string out = folder.path("handover.html").string();
        const RunResult result = runProgram({"report", report, "--out", out});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.err.find(std::string("warning: the run did not finish ") + c.why +
                                  ": retry from it with callbacksetup-cli apply --retry-failed " + report),
                  std::string::npos)
            << result.err;
        const std::string page = folder.read("handover.html");
        EXPECT_TRUE(page.find("The run did not finish") != std::string::npos ||
                    page.find("运行没有完成") != std::string::npos)
            << c.file;
    }
}

TEST(ReportCommandTest, PageGoesBesideTheLastReportUnlessToldElsewhere)
{
    TestFolder folder;
    const std::string run = folder.write("callbacksetup-report-20261216-093000.csv", kRun);
    const std::string retry = folder.write("Tower B retry.csv", kRetry);
    const RunResult result = runProgram({"report", run, retry});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string page = folder.read("Tower B retry.html");
    EXPECT_NE(page.find("<h1>Tower B retry</h1>"), std::string::npos) << page.substr(0, 2000);

    // An existing page is replaced: a page is made again after each retry.
    const RunResult again = runProgram({"report", run});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(folder.read("callbacksetup-report-20261216-093000.html").find("What needs attention"),
              std::string::npos);
}

#ifndef _WIN32
TEST(ReportCommandTest, PageAndConsoleSpeakTheUsersLanguage)
{
    TestFolder folder;
    const std::string run = folder.write("run.csv", kRun);
    const std::string page = folder.path("page.html").string();
    const std::string english = "2 terminals: 1 ok, 0 refused, 0 unconfirmed, 1 failed\nHandover page: " + page + "\n";
    const std::string chinese = "2 台终端：成功 1 台，拒绝 0 台，未确认 0 台，失败 1 台\n交接报告：" + page + "\n";
    const struct {
        const char* locale;
        std::string shown;
        std::string console;
    } cases[] = {
        {"zh_CN.UTF-8", "<html lang=\"zh-CN\">", chinese},
        {"zh_TW.UTF-8", "需要处理的问题", chinese},
        {"C", "<html lang=\"en\">", english},
        {"en_GB.UTF-8", "What needs attention", english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        testsupport::ScopedEnvironment locale;
        locale.set("LC_ALL", c.locale);
        const RunResult result = runProgram({"report", run, "--out", page});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_NE(folder.read("page.html").find(c.shown), std::string::npos);
        EXPECT_EQ(result.out, c.console);
        // Its help and its errors too.
        const RunResult help = runProgram({"report", "--help"});
        EXPECT_EQ(help.out.find("交接报告") != std::string::npos, c.console == chinese) << help.out;
        const RunResult missing = runProgram({"report", folder.path("gone.csv").string()});
        EXPECT_EQ(missing.code, 2);
        EXPECT_EQ(missing.err.starts_with("错误：报告 "), c.console == chinese) << missing.err;
    }
}
#endif

TEST(ReportCommandTest, RefusesWhatItCannotReadOrWrite)
{
    TestFolder folder;
    const std::string run = folder.write("run.csv", kRun);
    const std::string missing = folder.path("missing.csv").string();
    const std::string list = folder.write("terminals.csv", "ip,name\n127.0.0.1,Gate\n");
    const std::string broken = folder.write("broken.csv", kReportHeader + "127.0.0.1,Gate,heartbeat,maybe,,,0,,,\r\n");
    const std::string page = folder.path("page.html").string();
    std::filesystem::create_directory(folder.path("sub"));
    const struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string inError;
    } cases[] = {
        {"no report", {"report"}, 2, "REPORT is required"},
        {"a missing report", {"report", run, missing, "--out", page}, 2, "the report " + missing + " does not exist"},
        {"a folder", {"report", folder.path("sub").string(), "--out", page}, 2,
         "cannot read the report " + folder.path("sub").string() + ": cannot read the file"},
        {"a terminal list", {"report", list, "--out", page}, 2,
         "cannot read the report " + list + ", line 1: not a report of this tool"},
        {"a row of no result", {"report", broken, "--out", page}, 2,
         "cannot read the report " + broken + ", line 2: unknown result \"maybe\""},
        {"the page over its report", {"report", run, "--out", run}, 2, "is one of the reports"},
        {"a folder that is not there", {"report", run, "--out", folder.path("gone").string() + "/page.html"}, 1,
         "cannot write the page"},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(c.args);
        EXPECT_EQ(result.code, c.code) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.inError), std::string::npos) << c.what << ": " << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder.path("page.html"))) << c.what;
    }
    EXPECT_EQ(folder.read("run.csv"), kRun);
}

}  // namespace
}  // namespace cli::test
