// The program speaks the user's language: Chinese to a Chinese user (the
// locale variables on Linux, the display language on Windows), English to
// everyone else; option names, exit codes and the report's columns stay.

#include "CliTestSupport.h"

#include "testsupport/ScopedEnvironment.h"

#include "fleet/Causes.h"
#include "text/Csv.h"
#include "text/UserLanguage.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cli::test {
namespace {

// Checks that messages, help and reports come out in Chinese or English as the user's language
// demands, while option names, exit codes and report columns stay fixed. Wrong usage is run
// in-process with the language passed in, so each case is tried in both languages. The help and
// apply tests start the real program instead, after the fixture has set the locale variables,
// because there the choice of language is itself under test. Help text counts as Chinese when it
// contains the Chinese word for usage.
bool saysChinese(const std::string& help) { return help.find("用法") != std::string::npos; }

// The program started by the test sees these locale variables; the test's own come back after.
class LanguageTest : public ::testing::Test {
protected:
    // Call this before runProgram: a started program gets its environment at launch, so a later
    // change would not reach it.
    void setLocale(const char* lcAll, const char* lcMessages, const char* lang)
    {
        environment_.setLocale(lcAll, lcMessages, lang);
    }

private:
    // GoogleTest builds a new fixture for each test, so a locale set by one test is undone before
    // the next begins.
    testsupport::ScopedEnvironment environment_;
};

// What the program says when it is used wrongly, or before it sends: each
// case in both languages, the option names and files as given in both.
TEST_F(LanguageTest, UsageErrorsAndNotesSpeakTheUsersLanguage)
{
    TestFolder folder;
    const std::string config = folder.path("config.ini").string();
    writeConfig(config, ConfigValues{});
    // Each file suits one kind of refusal: a good list, one without a header, one with two
    // terminals to trigger the password confirmation, and an existing report. The missing path is
    // deliberately not created.
    const std::string list = folder.write("site.csv", "ip\n127.0.0.1\n");
    const std::string noHeader = folder.write("bare.csv", "127.0.0.1\n");
    const std::string twoTerminals = folder.write("two.csv", "ip\n127.0.0.1\n127.0.0.2\n");
    const std::string existing = folder.write("done.csv", "");
    const std::string missing = folder.path("missing.csv").string();
    // The expected parts are fragments of standard error, and all of a case's parts must appear.
    // In the "1O" case the second character is the letter O, not a zero. ReportExistsAndNoHeader
    // expects two messages from one run, a note about the list and then the error that stops it.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> english, chinese;  // parts of standard error
    } cases[] = {
        {"UnknownCommand", {"bogus"}, {"error: unknown command 'bogus'"}, {"错误：未知的命令 'bogus'", "命令："}},
        {"NoCommand", {}, {"error: a command is required"}, {"错误：需要一个命令"}},
        {"NotANumber", {"apply", "--terminals", list, "--interval", "1O"}, {"--interval: '1O' is not a number"},
         {"--interval：'1O' 不是数字"}},
        {"ParserError", {"apply", "--parallel", "abc"},
         {"error: --parallel: 'abc' is not a number", "Run 'callbacksetup-cli apply --help' for its options."},
         {"错误：--parallel: 'abc' 不是数字", "运行 'callbacksetup-cli apply --help' 查看它的选项。"}},
        {"NoList", {"apply", "--config", config}, {"error: --terminals is required"}, {"错误：需要 --terminals"}},
        {"MissingSettingsFile", {"apply", "--terminals", list, "--config", missing},
         {"error: cannot read the settings file " + missing}, {"错误：无法读取设置文件 " + missing + " - 检查 --config"}},
        {"UnknownSetting", {"apply", "--terminals", list, "--config", config, "--settings", "bogus"},
         {"unknown setting \"bogus\" in --settings"}, {"--settings 中有未知的设置“bogus”"}},
        {"ReportExistsAndNoHeader", {"apply", "--terminals", noHeader, "--config", config, "--report", existing},
         {"note: " + noHeader + " has no header row", "the report " + existing + " exists already; use --force"},
         {"注意：" + noHeader + " 没有标题行", "报告 " + existing + " 已存在 - 换一个文件名，或用 --force 覆盖"}},
        {"PasswordChangeUnconfirmed", {"apply", "--terminals", twoTerminals, "--config", config, "--settings", "password"},
         {"this changes the password of 2 terminals; add --yes"}, {"这将修改 2 台终端的密码", "加 --yes 确认"}},
        {"MissingReport", {"report", missing}, {"error: the report " + missing + " does not exist"},
         {"错误：报告 " + missing + " 不存在"}},
        {"SetWithoutUrl", {"set", "task", "--ip", "127.0.0.1", "--pass", "x"}, {"error: --url is required for task"},
         {"错误：task 需要 --url"}},
        {"SetEmptyPassword", {"set", "task", "--ip", "127.0.0.1", "--pass", "", "--url", "u"},
         {"the password is empty; --allow-empty sends it anyway"}, {"密码为空", "--allow-empty"}},
        {"ListenMissingList", {"listen", "--expect", missing}, {"error: " + missing + ": "}, {"错误：" + missing + "："}},
        {"ListenReportExists", {"listen", "--report", existing}, {"the report " + existing + " exists already"},
         {"报告 " + existing + " 已存在"}},
        {"DiscoverPublicRange", {"discover", "8.8.8.0/30"}, {"; add --allow-public to scan it"},
         {"8.8.8.0/30", "要扫描它，加 --allow-public"}},
        {"DiscoverOutputExists", {"discover", "127.0.0.1", "--out", existing},
         {"the file " + existing + " exists already"}, {"文件 " + existing + " 已存在"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult english = runInProcess(c.args);
        // Same arguments as the line before, so any difference in the text comes from the language
        // alone.
        const RunResult chinese = runInProcess(c.args, "", false, text::Language::Chinese);
        // Code 2 in both languages: scripts that test the exit code must not depend on who runs
        // them.
        EXPECT_EQ(english.code, 2) << english.err;
        EXPECT_EQ(chinese.code, 2) << chinese.err;
        for (const std::string& part : c.english) EXPECT_NE(english.err.find(part), std::string::npos) << english.err;
        for (const std::string& part : c.chinese) EXPECT_NE(chinese.err.find(part), std::string::npos) << chinese.err;
        // Catches messages left half translated. The spaces around " is " and " the " keep them
        // from matching inside longer words, such as the "is" in missing.csv.
        for (const char* word : {"error:", "note:", "warning:", " is ", " the "})
            EXPECT_EQ(chinese.err.find(word), std::string::npos) << word << "\n" << chinese.err;
    }
}

#ifndef _WIN32
TEST_F(LanguageTest, HelpFollowsTheLocaleWithOptionNamesAndExitCodesKept)
{
    // The variables rank LC_ALL, LC_MESSAGES, LANG. In the fourth case zh_TW in LC_ALL beats both
    // others and shows that Chinese is not tied to one region. In the last an empty LC_ALL counts
    // as unset, so C.UTF-8 in LC_MESSAGES decides and the Chinese LANG is not reached.
    const struct {
        const char *lcAll, *lcMessages, *lang;
        bool chinese;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, nullptr, false},
        {"zh_TW.UTF-8", "C", "en_US.UTF-8", true},
        {"", "C.UTF-8", "zh_CN.UTF-8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                     (c.lang ? c.lang : "-"));
        setLocale(c.lcAll, c.lcMessages, c.lang);
        // A separate process, since the language has to come from its environment and not from a
        // parameter.
        const RunResult apply = runProgram({"apply", "--help"});
        EXPECT_EQ(apply.code, 0);
        EXPECT_EQ(saysChinese(apply.out), c.chinese) << apply.out;
        // Text a user types or a script relies on must read the same in both languages. "130  " is
        // the entry for an interrupted run in the list of exit codes.
        for (const char* kept : {"--terminals", "--retry-failed", "--verify", "--report", "130  "})
            EXPECT_NE(apply.out.find(kept), std::string::npos) << kept;
        EXPECT_EQ(apply.out.find("退出码：") != std::string::npos, c.chinese);
        const RunResult program = runProgram({"help"});
        EXPECT_EQ(saysChinese(program.out), c.chinese) << program.out;
        // The spaces around the name match a command's own entry in the list, not a mention of it
        // within a sentence.
        for (const char* command : {"set", "apply", "listen", "discover"})
            EXPECT_NE(program.out.find("  " + std::string(command) + " "), std::string::npos) << command;
    }
}

// A Chinese user's run: the summary and the report's messages in Chinese
// from the table of causes; the columns, results and causes as always.
TEST_F(LanguageTest, ApplyReportsInChineseToAChineseUser)
{
    TestFolder folder;
    const std::string config = folder.path("config.ini").string();
    writeConfig(config, ConfigValues{});
    // Refuses whatever it is sent and gives its reason in Chinese, which the report's message is
    // expected to carry.
    Terminal refusing("{\"success\":false,\"msg\":\"密码错误\"}");
    const std::string report = folder.path("report.csv").string();
    setLocale(nullptr, nullptr, "zh_CN.UTF-8");
    // Two settings for one terminal make two requests, so the summary counts 1 refused terminal
    // but 2 refused requests.
    const RunResult run = runProgram({"apply", "--terminals", folder.write("terminals.csv", "ip,name\n" + refusing.ip() + ",东门\n"),
                                      "--config", config, "--report", report, "--settings", "heartbeat,task"});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.out.find("1 台终端：成功 0 台，拒绝 1 台，未确认 0 台，失败 0 台"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("拒绝的请求 2 个："), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": 拒绝 (成功 0，拒绝 2)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("报告：" + report), std::string::npos) << run.out;
    const std::string bytes = folder.read("report.csv");
    // Skips the three-byte UTF-8 mark, which would otherwise become part of the first column's
    // name.
    const text::CsvParse parse = text::parseCsv(bytes.substr(3));
    // The header and one record per setting. This has to hold before the records are indexed
    // below.
    ASSERT_EQ(parse.records.size(), 3u);
    EXPECT_EQ(parse.records[0].fields,
              (std::vector<std::string>{"ip", "name", "setting", "result", "message", "answer", "ms", "time", "cause", "value"}));
    for (std::size_t i = 1; i < 3; ++i) {
        // Result and cause, fields 3 and 8, remain English keywords for programs to read, while
        // field 4, the message, is translated for people.
        EXPECT_EQ(parse.records[i].fields[3], "refused");
        EXPECT_EQ(parse.records[i].fields[8], "refused");
        // The expected text comes from the same table the program uses, so rewording a message
        // there does not break this test.
        EXPECT_EQ(parse.records[i].fields[4],
                  fleet::causeMessage(fleet::Cause::Refused, fleet::Language::Chinese, "密码错误"));
    }
}
#else
// On Windows the display language decides; locale variables do not.
TEST_F(LanguageTest, HelpFollowsTheDisplayLanguage)
{
    // Worked out from the machine running the test, so it passes on Chinese and English systems
    // alike.
    const bool chinese = text::languageOfWindowsLanguageId(static_cast<std::uint16_t>(GetUserDefaultUILanguage())) ==
                         text::Language::Chinese;
    // One of the two locales disagrees with the display language whichever that is, so a program
    // that followed the variables would fail in one of the rounds.
    for (const char* locale : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
        setLocale(locale, locale, locale);
        const RunResult apply = runProgram({"apply", "--help"});
        EXPECT_EQ(apply.code, 0);
        EXPECT_EQ(saysChinese(apply.out), chinese) << locale << "\n" << apply.out;
        EXPECT_NE(apply.out.find("--terminals"), std::string::npos);
    }
}
#endif

}  // namespace
}  // namespace cli::test
