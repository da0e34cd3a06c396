// The handover page: the whole page of a small run and its retry in both
// languages against files checked in beside this test, text from lists and
// terminals that cannot add markup or reorder the page, no password ever,
// and which row of a run and its retries counts.
//
// After a deliberate change of the page, CALLBACKSETUP_UPDATE_GOLDEN=1 writes
// the new pages over the checked-in ones; look at them before committing.

#include "fleet/HandoverPage.h"

#include "testsupport/TestFolder.h"
#include "text/Utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fleet {
namespace {

using testsupport::TestFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// The ten columns of a report. Rows written by hand in the tests must keep this order and count,
// with empty fields for what they leave out.
const char* const kHeader = "ip,name,setting,result,message,answer,ms,time,cause,value\n";

// The first run: a gate that took everything and called, a lobby that refuses
// the password, a car park switched off, an office whose callback never came.
const std::string kRun = std::string(kHeader) +
    "10.0.0.11,大门 Gate,password,ok,the terminal took the setting,\"{\"\"success\"\":true}\",40,2026-12-16 09:30:01,ok,\n"
    "10.0.0.11,大门 Gate,heartbeat,ok,the terminal took the setting,\"{\"\"success\"\":true}\",35,2026-12-16 09:30:01,ok,"
    "http://10.9.8.7:8888/heartbeat interval=10\n"
    "10.0.0.11,大门 Gate,task,ok,the terminal took the setting,\"{\"\"success\"\":true}\",30,2026-12-16 09:30:02,ok,"
    "http://10.9.8.7:8888/task\n"
    "10.0.0.12,Lobby,password,refused,the terminal refused the setting - check the terminal's password and that it "
    "accepts the value (pass error),\"{\"\"success\"\":false}\",41,2026-12-16 09:30:01,refused,\n"
    "10.0.0.12,Lobby,heartbeat,refused,the terminal refused the setting - check the terminal's password and that it "
    "accepts the value (pass error),\"{\"\"success\"\":false}\",33,2026-12-16 09:30:01,refused,"
    "http://10.9.8.7:8888/heartbeat interval=10\n"
    "10.0.0.12,Lobby,task,refused,the terminal refused the setting - check the terminal's password and that it "
    "accepts the value (pass error),\"{\"\"success\"\":false}\",31,2026-12-16 09:30:02,refused,http://10.9.8.7:8888/task\n"
    "10.0.0.13,Car park,password,failed,\"the connection timed out - check that the terminal is powered on, its "
    "cable and its IP address\",,2000,2026-12-16 09:30:03,connect-timeout,\n"
    "10.0.0.13,Car park,heartbeat,skipped,not sent: no connection to the terminal - solve the connection first,,0,"
    "2026-12-16 09:30:03,no-connection,\n"
    "10.0.0.13,Car park,task,skipped,not sent: no connection to the terminal - solve the connection first,,0,"
    "2026-12-16 09:30:03,no-connection,\n"
    "10.0.0.14,Office,password,ok,the terminal took the setting,\"{\"\"success\"\":true}\",38,2026-12-16 09:30:01,ok,\n"
    "10.0.0.14,Office,heartbeat,ok,the terminal took the setting,\"{\"\"success\"\":true}\",36,2026-12-16 09:30:02,ok,"
    "http://10.9.8.7:8888/heartbeat interval=10\n"
    "10.0.0.14,Office,task,ok,the terminal took the setting,\"{\"\"success\"\":true}\",29,2026-12-16 09:30:02,ok,"
    "http://10.9.8.7:8888/task\n"
    "10.0.0.11,大门 Gate,arrival,ok,the terminal's callback arrived (first 09:30:05.120 /heartbeat),,0,"
    "2026-12-16 09:30:05,arrived,\n"
    "10.0.0.12,Lobby,arrival,skipped,not checked: the heartbeat setting was not ok - solve that first,,0,"
    "2026-12-16 09:31:02,heartbeat-not-ok,\n"
    "10.0.0.13,Car park,arrival,skipped,not checked: the heartbeat setting was not ok - solve that first,,0,"
    "2026-12-16 09:31:02,heartbeat-not-ok,\n"
    "10.0.0.14,Office,arrival,failed,no callback arrived - check that the heartbeat URL is this computer's address "
    "and that the firewall lets its port through (waited 60 s),,0,2026-12-16 09:31:02,no-callback,\n";

// The retry an hour later, once the car park was switched on: its report
// carries the other rows as they were. The task URL was changed meanwhile.
const std::string kRetry = std::string(kHeader) +
    "10.0.0.11,大门 Gate,password,ok,the terminal took the setting,\"{\"\"success\"\":true}\",40,2026-12-16 09:30:01,ok,\n"
    "10.0.0.13,Car park,password,ok,the terminal took the setting,\"{\"\"success\"\":true}\",44,2026-12-16 10:32:10,ok,\n"
    "10.0.0.13,Car park,heartbeat,ok,the terminal took the setting,\"{\"\"success\"\":true}\",37,2026-12-16 10:32:10,ok,"
    "http://10.9.8.7:8888/heartbeat interval=10\n"
    "10.0.0.13,Car park,task,ok,the terminal took the setting,\"{\"\"success\"\":true}\",35,2026-12-16 10:32:11,ok,"
    "http://10.9.8.7:8888/task2\n"
    "10.0.0.13,Car park,arrival,ok,the terminal's callback arrived (first 10:32:14.002 /heartbeat),,0,"
    "2026-12-16 10:32:14,arrived,\n";

// Reads a report that the test expects to be well formed. A parse error fails the test but does
// not stop it, and the rows read so far are returned. The error's message is touched only on
// failure, because the assertion evaluates what is streamed into it only then.
std::vector<ReportRow> parsed(const std::string& csv)
{
    ReportParse report = parseReport(csv);
    EXPECT_FALSE(report.error) << report.error->message;
    return report.rows;
}

// The page prints its title, time, computer, user and report names, so these are fixed: with the
// real ones the checked-in pages would differ on every run and computer.
HandoverFacts fixedFacts()
{
    // The run comes before its retry. The order counts, because the last name tells whether the
    // work was finished, as the cases with a .partial show.
    return {"Tower B, floors 1-3", "2026-12-16 11:00", "SITE-LAPTOP", "installer",
            {"callbacksetup-report-20261216-093000.csv", "callbacksetup-report-20261216-103200.csv"}};
}

// The folder is a macro set by the build. The path is kept as UTF-8 text, so callers convert it
// before touching the file system.
std::string goldenPath(const std::string& name) { return std::string(CALLBACKSETUP_GOLDEN_DIR) + "/" + name; }

// The page against its checked-in file, or written over it on request.
void expectGolden(const std::string& made, const char* file)
{
    // The variable's presence is what counts, not its value: setting it to 0 also overwrites the
    // files. The comparison below then reads back what was just written, so an updating run passes
    // and proves nothing about the page.
    if (std::getenv("CALLBACKSETUP_UPDATE_GOLDEN") != nullptr)
        testsupport::writeBytes(text::pathFromUtf8(goldenPath(file)), made);
    const std::string expected = testsupport::readBytes(text::pathFromUtf8(goldenPath(file)));
    // An assertion that ends the function needs one returning void, and it leaves just this
    // helper: the page in the other language is still compared.
    ASSERT_FALSE(expected.empty()) << goldenPath(file);
    EXPECT_EQ(made, expected) << file << " differs; the page made is:\n" << made;
}

TEST(HandoverPageTest, PageOfARunAndItsRetryIsTheCheckedInOne)
{
    // The two reports merge into 16 rows, four terminals with four settings each. The car park's
    // four rows of 10:32 replace those of 09:30, while the gate's password row is the same in both
    // and counts once.
    const std::vector<ReportRow> rows = latestRows({parsed(kRun), parsed(kRetry)});
    expectGolden(handoverPage(rows, fixedFacts(), Language::English), "handover-en.html");
    expectGolden(handoverPage(rows, fixedFacts(), Language::Chinese), "handover-zh.html");
}

// Each terminal's trouble is counted once: what was not sent or checked
// because of its own failure goes with that failure, and its cells point
// there; a terminal that failed nothing itself (a halted run) keeps its cause.
TEST(HandoverPageTest, WhatWasNotSentForATerminalsOwnFailureIsCountedWithIt)
{
    // A fifth terminal with a single row. It has no failure of its own that the skipped row could
    // be counted with, so the halt itself must appear among the causes.
    const std::string halted =
        "10.0.0.15,Roof,password,skipped,\"not sent: too many terminals were not ok and the run halted - solve the "
        "leading cause first, then retry\",,0,2026-12-16 09:30:04,halted,\n";
    const std::string page = handoverPage(latestRows({parsed(kRun + halted)}), fixedFacts(), Language::English);
    // Only the causes table is searched, because the same texts may stand elsewhere on the page.
    // If the table were missing, substr would throw for a start of npos and the test would fail
    // there.
    const std::string causes = page.substr(page.find("<table class=\"causes\""));
    const std::string causesTable = causes.substr(0, causes.find("</table>"));
    // One cause per terminal in trouble: the lobby's refusal, the car park's time-out, the
    // office's missing callback and the roof's halt.
    for (const char* counted : {"the terminal refused the setting", "the connection timed out", "no callback arrived",
                                "not sent: too many terminals were not ok"})
        EXPECT_THAT(causesTable, HasSubstr(counted));
    // These belong to failures counted above: the car park's unsent heartbeat and task, and the
    // unchecked arrivals of the lobby and the car park.
    for (const char* notCounted : {"not sent: no connection", "not checked: the heartbeat setting"})
        EXPECT_THAT(causesTable, Not(HasSubstr(notCounted)));
    // The causes table's rows: one per cause counted, each naming its terminals once.
    std::size_t causeRows = 0;
    // Counts the rows that open with a plain cell. Searching on from one past the last match is
    // what moves the loop forward.
    for (std::size_t at = causesTable.find("<tr><td>"); at != std::string::npos; at = causesTable.find("<tr><td>", at + 1))
        ++causeRows;
    // Five terminals, of which the gate had no trouble, leave four causes. A fifth row would mean
    // that a consequence was counted as a cause of its own.
    EXPECT_EQ(causeRows, 4u) << causesTable;

    // Cuts out the car park's row, from its IP cell to the end of the row, so that another
    // terminal's reference cannot satisfy the checks below.
    const std::string carPark = page.substr(page.find("<td class=\"ip\">10.0.0.13</td>"));
    const std::string carParkRow = carPark.substr(0, carPark.find("</tr>"));
    const std::size_t timedOut = causesTable.find("the connection timed out");
    // Goes back from the cause's text to the start of its row and reads the character after the
    // tag, which is 8 characters long. One character is enough as long as the causes are numbered
    // below 10; here there are four.
    const std::string number = causesTable.substr(causesTable.rfind("<tr><td>", timedOut) + 8, 1);
    // The heartbeat and task were skipped for want of a connection, so their cells carry the
    // time-out's number.
    EXPECT_THAT(carParkRow, HasSubstr("not sent [" + number + "]"));
    // The arrival was skipped because the heartbeat was not ok, and that in turn came from the
    // time-out: the reference must lead to the first failure, not to the step between.
    EXPECT_THAT(carParkRow, HasSubstr("not checked [" + number + "]"));
}

// A run killed partway, its .partial: the gate done, the lobby cut off after
// its password, the office before its task, the car park not reached.
const std::string kCutOff = std::string(kHeader) +
    "10.0.0.11,大门 Gate,password,ok,the terminal took the setting,,40,2026-12-16 09:30:01,ok,\n"
    "10.0.0.12,Lobby,password,ok,the terminal took the setting,,41,2026-12-16 09:30:01,ok,\n"
    "10.0.0.14,Office,password,ok,the terminal took the setting,,38,2026-12-16 09:30:01,ok,\n"
    "10.0.0.11,大门 Gate,heartbeat,ok,the terminal took the setting,,35,2026-12-16 09:30:01,ok,"
    "http://10.9.8.7:8888/heartbeat interval=10\n"
    "10.0.0.14,Office,heartbeat,ok,the terminal took the setting,,36,2026-12-16 09:30:02,ok,"
    "http://10.9.8.7:8888/heartbeat interval=10\n"
    "10.0.0.11,大门 Gate,task,ok,the terminal took the setting,,30,2026-12-16 09:30:02,ok,http://10.9.8.7:8888/task\n";

// The fixed facts with other report names, for pages that depend on what the reports are called.
HandoverFacts factsOf(std::vector<std::string> reports)
{
    HandoverFacts facts = fixedFacts();
    facts.reports = std::move(reports);
    return facts;
}

TEST(HandoverPageTest, PageOfAKilledRunIsTheCheckedInOne)
{
    // The gate has three rows, the office two and the lobby one. The car park has none, so nothing
    // handed to the page can tell that it was on the list.
    const std::vector<ReportRow> rows = latestRows({parsed(kCutOff)});
    // Both signs of an unfinished run are present here, the name and the missing rows. The next
    // test takes them apart.
    const HandoverFacts facts = factsOf({"callbacksetup-report-20261216-093000.csv.partial"});
    expectGolden(handoverPage(rows, facts, Language::English), "handover-unfinished-en.html");
    expectGolden(handoverPage(rows, facts, Language::Chinese), "handover-unfinished-zh.html");
}

// Whether the page says the run did not finish: by the report's name, or by
// terminals whose rows stop partway, whatever the report is called.
TEST(HandoverPageTest, SaysWhenTheRunDidNotFinishAndWhatToDo)
{
    // Two terminals with the same two settings, so no row is missing by comparison. Whether a page
    // of this report counts as finished then rests on the report's name alone.
    const std::string complete = std::string(kHeader) +
                                 "10.0.0.1,,heartbeat,ok,,,1,2026-12-16 09:30:01,ok,\n"
                                 "10.0.0.1,,task,ok,,,1,2026-12-16 09:30:01,ok,\n"
                                 "10.0.0.2,,heartbeat,ok,,,1,2026-12-16 09:30:01,ok,\n"
                                 "10.0.0.2,,task,ok,,,1,2026-12-16 09:30:01,ok,\n";
    const struct {
        const char* what;
        std::string report;
        // The names reach the page only through the facts; the rows come from the one report text.
        // A .partial as the last name means unfinished, while the same .partial followed by a
        // retry does not.
        std::vector<std::string> names;
        bool unfinished;
        // For the cut-off run, the settings seen are password, heartbeat and task. The lobby has
        // just the password and so lacks heartbeat and task, the office lacks task, and the gate
        // lacks nothing: two terminals in two groups.
        std::vector<std::string> english, chinese;  // what the page says
    } cases[] = {
        {"a copy of a .partial under another name", kCutOff, {"copied.csv"}, true,
         {"2 terminals have rows for only some of the settings",
          "<tr><td>heartbeat, task</td><td class=\"number\">1</td><td>10.0.0.12</td></tr>",
          "<tr><td>task</td><td class=\"number\">1</td><td>10.0.0.14</td></tr>", "retry from this report"},
         {"2 台终端只有部分设置的记录", "<tr><td>心跳回调地址，任务回调地址</td>", "从本报告重试"}},
        {"a .partial whose terminals each ended", complete, {"site.csv.partial"}, true,
         {"site.csv.partial is what a run left when it stopped before its end",
          "The 2 terminals of the report took every setting it holds for them, but the run did not finish"},
         {"site.csv.partial 是中途停止的运行留下的报告", "运行没有完成（见上文）"}},
        {"a complete report", complete, {"site.csv"}, false, {"All 2 terminals took every setting."},
         {"全部 2 台终端的各项设置均已成功。"}},
        {"a .partial retried to the end", complete, {"site.csv.partial", "retry.csv"}, false,
         {"All 2 terminals took every setting."}, {"全部 2 台终端的各项设置均已成功。"}},
    };
    for (const auto& c : cases) {
        for (const Language language : {Language::English, Language::Chinese}) {
            const std::string page = handoverPage(latestRows({parsed(c.report)}), factsOf(c.names), language);
            const bool english = language == Language::English;
            const std::string heading = english ? "<h2 class=\"refused\">The run did not finish</h2>"
                                                : "<h2 class=\"refused\">运行没有完成</h2>";
            // Compared with the flag, not just looked for: a finished run must not carry the
            // heading, as a false warning would send the installer back for nothing.
            EXPECT_EQ(page.find(heading) != std::string::npos, c.unfinished) << c.what;
            // Before what was sent: the first thing after the facts.
            if (c.unfinished) {
                EXPECT_LT(page.find(heading), page.find("<table class=\"settings\">")) << c.what;
            }
            // Picks the expected sentences of the page's language, so each case is checked against
            // both texts.
            for (const std::string& said : english ? c.english : c.chinese)
                EXPECT_NE(page.find(said), std::string::npos) << c.what << ": " << said;
        }
    }
}

TEST(HandoverPageTest, PageStandsAlone)
{
    const std::string page = handoverPage(latestRows({parsed(kRun)}), fixedFacts(), Language::English);
    // The ways a page could fetch or run something: scripts, links and frames, the attributes that
    // name another file, the imports of a style sheet, and a meta element that can redirect. With
    // none of them the page reads the same without a network.
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "http-equiv", "<link", "<iframe"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    // The chart is drawn inside the page, which is what makes an image file beside it unnecessary.
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("size: A4"), std::string::npos);
    // Has the browser repeat a table's header on each printed sheet, so a long list of terminals
    // stays readable on paper.
    EXPECT_NE(page.find("thead { display: table-header-group; }"), std::string::npos);
}

TEST(HandoverPageTest, QtRichTextPageDrawsTheChartWithoutSvg)
{
    const std::vector<ReportRow> rows = latestRows({parsed(kRun)});
    // Not const, because the differences meant for Qt are erased from it below, until the rest can
    // be compared with the browser's page.
    std::string page = handoverPage(rows, fixedFacts(), Language::Chinese, PageReader::QtRichText);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    // One bar per state that has terminals: 1 ok, 1 refused, 2 failed.
    EXPECT_NE(page.find("<td width=\"25%\" bgcolor=\"#2e7d32\">&nbsp;</td><td width=\"75%\"></td>"), std::string::npos);
    // Of four terminals the car park and the office failed, hence half the width. The office
    // counts as failed although its settings were taken, because its callback did not arrive.
    EXPECT_NE(page.find("<td width=\"50%\" bgcolor=\"#6a1b9a\">&nbsp;</td><td width=\"50%\"></td>"), std::string::npos);
    EXPECT_EQ(page.find("bgcolor=\"#f9a825\""), std::string::npos);  // no unconfirmed terminal, no bar
    // Everything but the chart is the browser's page, the tables' widths given as attributes and
    // the cells' padding in pixels (Qt draws padding in points as none).
    const std::string browser = handoverPage(rows, fixedFacts(), Language::Chinese);
    const std::string_view attributes = " width=\"100%\"";
    EXPECT_NE(page.find("<table class=\"terminals\"" + std::string(attributes) + ">"), std::string::npos);
    // The search starts from the beginning again after each erase. It ends because every pass
    // removes one occurrence.
    for (std::size_t at = page.find(attributes); at != std::string::npos; at = page.find(attributes))
        page.erase(at, attributes.size());
    const std::string_view pixelPadding = "th, td { padding: 1px 3px; }\n";
    // Must stop the test when the rule is missing: erasing at npos would throw instead of telling
    // what went wrong.
    ASSERT_NE(page.find(pixelPadding), std::string::npos);
    page.erase(page.find(pixelPadding), pixelPadding.size());
    // Compares what stands before the chart, a table in one page and an svg in the other. The next
    // line goes on at the heading after the chart, so the chart itself is the one part left out.
    EXPECT_EQ(page.substr(0, page.find("<table class=\"chart\">")), browser.substr(0, browser.find("<svg")));
    EXPECT_EQ(page.substr(page.find("<h2>需要处理的问题")), browser.substr(browser.find("<h2>需要处理的问题")));
}

// Qt's rich text takes far longer for one long table than for several short ones.
TEST(HandoverPageTest, QtRichTextPageSplitsALongTerminalTable)
{
    std::vector<ReportRow> rows;
    for (int i = 1; i <= 250; ++i) {
        ReportRow row;
        row.ip = "10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100);
        row.setting = "heartbeat";
        row.result = RowResult::Ok;
        row.cause = Cause::Ok;
        rows.push_back(row);
    }
    // Collects where each terminal table starts, so that the checks can look inside a particular
    // part and not just count the parts.
    const auto tables = [](const std::string& page) {
        std::vector<std::size_t> at;
        for (std::size_t found = page.find("<table class=\"terminals\""); found != std::string::npos;
             found = page.find("<table class=\"terminals\"", found + 1))
            at.push_back(found);
        return at;
    };
    const std::string qt = handoverPage(rows, fixedFacts(), Language::English, PageReader::QtRichText);
    const std::vector<std::size_t> split = tables(qt);
    // 250 terminals split after every hundred make parts of 100, 100 and 50. The test must stop on
    // any other number, as the checks below index the second and third part.
    ASSERT_EQ(split.size(), 3u);
    // Each part has the header; the numbers go on from part to part.
    for (const std::size_t at : split) EXPECT_EQ(qt.find("<thead>", at), qt.find('\n', at) + 1);
    EXPECT_NE(qt.find("<tbody>\n<tr><td class=\"number\">101</td>", split[1]), std::string::npos);
    EXPECT_NE(qt.find("<tbody>\n<tr><td class=\"number\">201</td>", split[2]), std::string::npos);
    // The splitting is for Qt alone; a browser gets one table, whose header it can repeat itself.
    EXPECT_EQ(tables(handoverPage(rows, fixedFacts(), Language::English)).size(), 1u);
}

// Counting angle brackets measures markup: a page of the same structure has the same number of
// them, whatever text it shows. The cast is there because the standard count is signed.
std::size_t countOf(const std::string& text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

// A report whose every text from outside is `value`: the list's IP and name,
// an unknown setting's name, the sent value, the terminal's reason, and the
// page's title, computer, user and report name.
std::vector<ReportRow> rowsWith(const std::string& value)
{
    // Both rows have the same IP and so belong to one terminal, once with a known setting and once
    // with a setting named by the value.
    ReportRow refused;
    refused.ip = value;
    refused.name = value;
    refused.setting = "heartbeat";
    refused.value = value;
    refused.result = RowResult::Refused;
    // The value goes in as the detail, which places it in the message as the terminal's own words
    // would be.
    setCause(refused, Cause::Refused, Language::English, value);
    refused.time = "2026-12-16 09:30:01";
    // The copy keeps the IP, name, value and time. Result and cause must then be set anew, or the
    // row would still carry the refusal.
    ReportRow unknown = refused;
    unknown.setting = value;
    unknown.result = RowResult::Ok;
    setCause(unknown, Cause::Ok, Language::English);
    return {refused, unknown};
}

// Takes the rows apart from the value, so that rows read back from a report can be shown beside
// the same facts as the raw ones. The time made is filled with the value too.
std::string pageOf(const std::vector<ReportRow>& rows, const std::string& value)
{
    const HandoverFacts facts{value, value, value, value, {value}};
    return handoverPage(rows, facts, Language::English);
}

std::string pageWith(const std::string& value)
{
    return pageOf(rowsWith(value), value);
}

TEST(HandoverPageTest, TextFromOutsideAddsNoMarkupAndCannotReorderThePage)
{
    // The yardstick: the same rows and facts with a harmless value, so any difference in the
    // number of brackets comes from the value tested.
    const std::string benign = pageWith("plain");
    const struct {
        const char* what;
        // The value with a NUL is built with its length, 3 + 1 + 3 + 1 + 5 = 13, since a string
        // made from the bare literal would end at the NUL.
        std::string value;
        // The text appears as it was given, not as it might be meant: an entity already in the
        // value has its ampersand escaped again, so the reader sees the entity's characters.
        std::vector<std::string> shownAs;
        std::vector<std::string> neverRaw;
    } cases[] = {
        {"a script", "<script>alert(1)</script>", {"&lt;script&gt;alert(1)&lt;/script&gt;"}, {"<script"}},
        {"quotes that would end an attribute", "x\" onmouseover=\"alert(1)' y", {"x&quot; onmouseover=&quot;alert(1)&#39; y"},
         {"\" onmouseover"}},
        {"an ampersand and an entity", "R&D &amp; <b>", {"R&amp;D &amp;amp; &lt;b&gt;"}, {"<b>"}},
        {"a right-to-left override", "Gate\u202Egpj.exe", {"Gate\\u202Egpj.exe"}, {"\u202E"}},
        {"an isolate and a zero-width joiner", "a\u2067b\u200Dc", {"a\\u2067b\\u200Dc"}, {"\u2067", "\u200D"}},
        {"a line break and a NUL", std::string("one\ntwo\0three", 13), {"one\\ntwo\\x00three"}, {"one\ntwo"}},
        {"bytes that are no UTF-8", "GBK \xB4\xF3\xC3\xC5\xFF", {"GBK \\xB4\\xF3\\xC3\\xC5\\xFF"}, {"\xFF"}},
    };
    for (const auto& c : cases) {
        const std::string page = pageWith(c.value);
        // The whole page must stay valid UTF-8 even when the value is not, which is why stray
        // bytes are shown as \xB4 and the like.
        EXPECT_TRUE(text::isValidUtf8(page)) << c.what;
        // Escaped text adds characters, never markup.
        EXPECT_EQ(countOf(page, '<'), countOf(benign, '<')) << c.what;
        EXPECT_EQ(countOf(page, '>'), countOf(benign, '>')) << c.what;
        // Looking for the escaped form as well makes sure the text is shown and was not simply
        // dropped.
        for (const std::string& shown : c.shownAs) EXPECT_NE(page.find(shown), std::string::npos) << c.what;
        for (const std::string& raw : c.neverRaw) EXPECT_EQ(page.find(raw), std::string::npos) << c.what << ": " << raw;
    }
}

// The report keeps an escape character or a direction override as "\x1B" or
// "\u202E" in its cells; the page made from it shows that once, as it shows
// the raw character, never with its backslash escaped again.
TEST(HandoverPageTest, HostileTextFromAReportIsEscapedOnce)
{
    const struct {
        const char* what;
        std::string value;
        std::string shownAs;
        // What a second escaping would leave behind, such as a doubled backslash or an escaped
        // ampersand before lt, next to the raw characters themselves.
        std::vector<std::string> never;
    } cases[] = {
        {"an escape sequence", "Gate\x1B[31mred", "Gate\\x1B[31mred", {"\\\\x1B", "\x1B"}},
        {"a right-to-left override", "Gate\u202Egpj.exe", "Gate\\u202Egpj.exe", {"\\\\u202E", "\u202E"}},
        {"an isolate", "a\u2067b", "a\\u2067b", {"\\\\u2067", "\u2067"}},
        {"a script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;", {"<script", "&amp;lt;"}},
        {"quotes", "say \"hi\"", "say &quot;hi&quot;", {"&amp;quot;", "\\\""}},
        {"an ampersand", "R&D", "R&amp;D", {"&amp;amp;"}},
        {"a backslash of its own", "C:\\Sites\\B", "C:\\Sites\\B", {"C:\\\\Sites"}},
        {"all at once", "<b>\x1B\u202E&\"", "&lt;b&gt;\\x1B\\u202E&amp;&quot;", {"\\\\x1B", "\\\\u202E", "<b>"}},
    };
    for (const auto& c : cases) {
        const std::vector<ReportRow> raw = rowsWith(c.value);
        // The CSV starts with a byte order mark of three bytes, which is cut off because the text
        // goes straight to the parser and not through the reading of a file.
        const std::vector<ReportRow> read = parsed(reportCsv(raw).substr(3));  // without the byte order mark
        // Quotes or markup in a value must not split a row or lose one on the way through the CSV.
        ASSERT_EQ(read.size(), raw.size()) << c.what;
        // The same expectations hold for both pages: the raw rows are escaped for the first time
        // by the page, while those from the report already hold the visible escapes. A backslash
        // that belongs to the text, as in a Windows path, stays single in both.
        for (const auto& [from, page] : {std::pair{"raw rows", pageOf(raw, c.value)},
                                         std::pair{"a report", pageOf(read, c.value)}}) {
            // The closing bracket before the text ties the match to the start of an element's
            // content, so a stray character put in front would be noticed.
            EXPECT_NE(page.find(">" + c.shownAs), std::string::npos) << c.what << " from " << from;
            for (const std::string& never : c.never)
                EXPECT_EQ(page.find(never), std::string::npos) << c.what << " from " << from << ": " << never;
        }
    }
}

TEST(HandoverPageTest, TenThousandCharacterNameIsCut)
{
    std::string name;
    // Alternates one-byte and three-byte characters, 20000 bytes in all, so that cutting by
    // characters and cutting by bytes give different places.
    for (int i = 0; i < 10000; ++i) name += i % 2 ? "门" : "A";
    const std::string page = pageWith(name);
    EXPECT_EQ(countOf(page, '<'), countOf(pageWith("plain"), '<'));
    // Shown as its start and "...": a cell of a printed table, not pages of one name.
    EXPECT_NE(page.find(">A门A门"), std::string::npos);
    // These 1000 bytes are the first 500 characters, since each pair takes four bytes. The part
    // shown has to be shorter than that.
    EXPECT_EQ(page.find(name.substr(0, 1000)), std::string::npos);
    // The value stands in many places of the page, and two uncut copies alone would come to 40000
    // bytes. Staying below means the cut is made wherever it is shown.
    EXPECT_LT(page.size(), 40000u);
}

TEST(HandoverPageTest, NeverShowsAPassword)
{
    // A report edited by hand, or by another tool, may hold one in the value column.
    const std::string report = std::string(kHeader) +
                               "10.0.0.11,Gate,password,ok,ok,,1,2026-12-16 09:30:01,ok,NewSecret-42\n"
                               "10.0.0.12,Hall,password,refused,no,,1,2026-12-16 09:30:01,refused,NewSecret-43\n";
    for (const Language language : {Language::English, Language::Chinese}) {
        const std::string page = handoverPage(latestRows({parsed(report)}), fixedFacts(), language);
        // The part common to both values, so the accepted and the refused password row are covered
        // by one search.
        EXPECT_EQ(page.find("NewSecret"), std::string::npos);
        // The accepted password is reported by fixed words in place of the value, so the installer
        // still sees that it was changed.
        EXPECT_NE(page.find(language == Language::English ? "changed (a password is never shown)" : "已修改（不显示密码）"),
                  std::string::npos);
    }
}

TEST(HandoverPageTest, LatestRowOfEachTerminalAndSettingCounts)
{
    const std::string header = kHeader;
    // Builds a full row of ten fields; name, message, answer, cause and value stay empty because
    // only the terminal, setting, result and time decide which row counts.
    const auto row = [](const char* ip, const char* setting, const char* result, const char* time) {
        return std::string(ip) + ",," + setting + "," + result + ",,,0," + time + ",,\n";
    };
    // The first terminal's rows are deliberately apart, with the second terminal between them: the
    // expected order brings them together under the terminal's first appearance.
    const std::string run = header + row("10.0.0.1", "task", "failed", "2026-12-16 09:00:00") +
                            row("10.0.0.2", "task", "ok", "2026-12-16 09:00:00") +
                            row("10.0.0.1", "heartbeat", "refused", "2026-12-16 09:00:00");
    // Carries the second terminal's row with its old time, as a retry's report does for what it
    // did not send again, and adds a terminal the run did not have.
    const std::string retry = header + row("10.0.0.1", "task", "ok", "2026-12-16 10:00:00") +
                              row("10.0.0.2", "task", "ok", "2026-12-16 09:00:00") +
                              row("10.0.0.3", "task", "skipped", "2026-12-16 10:00:00");
    // The same time as the retry's row for this terminal and setting, so the time cannot decide
    // and the place in the list of reports does.
    const std::string sameSecond = header + row("10.0.0.1", "task", "unconfirmed", "2026-12-16 10:00:00");
    // Given after the run and yet older than its 09:00 row: the missing time outweighs the later
    // place.
    const std::string timeless = header + row("10.0.0.1", "task", "refused", "");

    using Key = std::vector<std::string>;  // "ip setting result" per row, in order
    // Turns the rows into short strings, so that one comparison checks which rows were kept and in
    // what order, and a failure prints them readably.
    const auto keys = [](const std::vector<ReportRow>& rows) {
        Key out;
        for (const ReportRow& r : rows) out.push_back(r.ip + " " + r.setting + " " + std::string(resultName(r.result)));
        return out;
    };
    const struct {
        const char* what;
        std::vector<std::string> reports;
        Key expected;
    } cases[] = {
        {"one report as it is", {run},
         {"10.0.0.1 task failed", "10.0.0.1 heartbeat refused", "10.0.0.2 task ok"}},
        {"a retry's row replaces the run's; a new terminal comes last", {run, retry},
         {"10.0.0.1 task ok", "10.0.0.1 heartbeat refused", "10.0.0.2 task ok", "10.0.0.3 task skipped"}},
        {"the later time wins whatever the order of the reports", {retry, run},
         {"10.0.0.1 task ok", "10.0.0.1 heartbeat refused", "10.0.0.2 task ok", "10.0.0.3 task skipped"}},
        {"at the same second the later report wins", {run, retry, sameSecond},
         {"10.0.0.1 task unconfirmed", "10.0.0.1 heartbeat refused", "10.0.0.2 task ok", "10.0.0.3 task skipped"}},
        {"a row without a time is the oldest", {run, timeless}, {"10.0.0.1 task failed", "10.0.0.1 heartbeat refused", "10.0.0.2 task ok"}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<ReportRow>> reports;
        for (const std::string& report : c.reports) reports.push_back(parsed(report));
        EXPECT_EQ(keys(latestRows(reports)), c.expected) << c.what;
    }
}

TEST(HandoverPageTest, ReadsReportsOrSaysWhichCannotBeRead)
{
    // Has to outlive the reads below, which open the files written into it.
    TestFolder folder;
    // Written with a byte order mark and the retry without one, as the reader of files has to
    // accept both.
    const std::string run = folder.write("run.csv", "\xEF\xBB\xBF" + kRun);
    const std::string retry = folder.write("retry.csv", kRetry);
    const HandoverReports both = readHandoverReports({run, retry});
    ASSERT_FALSE(both.failedPath);
    // The run has 16 rows and the retry 5, but the five are for terminals and settings the run
    // already has. They replace or repeat its rows, so 16 remain and not 21.
    EXPECT_EQ(both.rows.size(), 16u);

    const std::string broken = folder.write("broken.csv", std::string(kHeader) + "10.0.0.1,,task,maybe,,,0,,,\n");
    const struct {
        // One bad report is enough to fail the whole reading, whether it comes after a good one or
        // before it.
        std::vector<std::string> paths;
        std::string failed;
        std::string error;
    } cases[] = {
        {{run, text::pathToUtf8(folder.path("missing.csv"))}, text::pathToUtf8(folder.path("missing.csv")), "cannot read the file"},
        {{broken, run}, broken, "unknown result \"maybe\""},
        {{folder.write("list.csv", "ip,name\n10.0.0.1,Gate\n")}, text::pathToUtf8(folder.path("list.csv")),
         "not a report of this tool"},
    };
    for (const auto& c : cases) {
        const HandoverReports read = readHandoverReports(c.paths);
        ASSERT_TRUE(read.failedPath) << c.failed;
        // The path that comes back is the one handed in, folder included, so the user can be told
        // which of several files to look at.
        EXPECT_EQ(*read.failedPath, c.failed);
        // Only part of the message is looked for, which leaves it free to say more, such as where
        // in the file the trouble is.
        EXPECT_NE(read.error.message.find(c.error), std::string::npos) << read.error.message;
    }
    // The title is the file's name without folder and extension; the space in it stays.
    EXPECT_EQ(fileTitle(folder.path("Tower B.csv").string()), "Tower B");
}

TEST(HandoverPageTest, ReportWithoutTerminalsSaysSo)
{
    for (const Language language : {Language::English, Language::Chinese}) {
        // A header without rows is a valid report and no parse error, so the page is still made.
        const std::string page = handoverPage(parsed(kHeader), fixedFacts(), language);
        EXPECT_NE(page.find(language == Language::English ? "The report holds no terminals." : "报告中没有终端。"),
                  std::string::npos);
        // With no terminals both tables are left out entirely; a bare header would look like a
        // list that was lost.
        EXPECT_EQ(page.find("class=\"terminals\""), std::string::npos);
        EXPECT_EQ(page.find("class=\"causes\""), std::string::npos);
    }
}

TEST(HandoverPageTest, LeavesOutAComputerOrUserTheSystemDidNotName)
{
    HandoverFacts facts = fixedFacts();
    // An empty computer stands for a name the system did not give; the user is kept.
    facts.computer.clear();
    const std::string page = handoverPage(parsed(kRun), facts, Language::English);
    // The whole cell is compared, so neither an empty label nor a second separator may remain
    // where the computer's name would have stood.
    EXPECT_NE(page.find("<td>2026-12-16 11:00 · user installer</td>"), std::string::npos);
}

TEST(HandoverPageTest, FactsOfThisComputerNameTheReportsWithoutTheirFolders)
{
    TestFolder folder;
    // A file name with Chinese characters and a space, passed as UTF-8, has to come through whole
    // while its folder is dropped.
    const HandoverFacts facts = handoverFactsNow("Site", {text::pathToUtf8(folder.path("大楼 run.csv"))});
    EXPECT_EQ(facts.title, "Site");
    EXPECT_EQ(facts.reports, std::vector<std::string>{"大楼 run.csv"});
    // The clock moves, so only the length is checked: ten characters for the date, one space and
    // five for the time.
    EXPECT_EQ(facts.madeAt.size(), 16u) << facts.madeAt;  // "YYYY-MM-DD HH:MM"
    // The real computer and user are asked for here, so the test needs a system that names both.
    EXPECT_FALSE(facts.computer.empty());
    EXPECT_FALSE(facts.user.empty());
}

}  // namespace
}  // namespace fleet
