// A report that stops in the middle of a terminal, whatever its file is
// called: the settings the report covers that a terminal has no row of are
// sent again by a retry, as every other one that did not succeed; a terminal
// whose rows lie outside the retry's settings, and every complete report,
// are left as they are.

#include "fleet/PartialReport.h"
#include "fleet/Report.h"
#include "fleet/RunPlan.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

ReportRow partialRow(std::string ip, std::string setting, RowResult result = RowResult::Ok)
{
    ReportRow made;
    made.ip = std::move(ip);
    made.name = "Lobby";
    made.setting = std::move(setting);
    made.result = result;
    return made;
}

// "ip:setting,setting ip:setting" -> one ok row per terminal and setting.
std::vector<ReportRow> rowsOf(std::string_view terminals)
{
    std::vector<ReportRow> rows;
    while (!terminals.empty()) {
        const std::size_t end = std::min(terminals.find(' '), terminals.size());
        const std::string_view terminal = terminals.substr(0, end);
        const std::size_t colon = terminal.find(':');
        std::string_view settings = terminal.substr(colon + 1);
        while (!settings.empty()) {
            const std::size_t comma = std::min(settings.find(','), settings.size());
            rows.push_back(partialRow(std::string(terminal.substr(0, colon)), std::string(settings.substr(0, comma))));
            settings.remove_prefix(std::min(comma + 1, settings.size()));
        }
        terminals.remove_prefix(std::min(end + 1, terminals.size()));
    }
    return rows;
}

// "ip:missing,missing" per unfinished terminal.
std::vector<std::string> described(const std::vector<UnfinishedTerminal>& unfinished)
{
    std::vector<std::string> out;
    for (const UnfinishedTerminal& terminal : unfinished) {
        std::string names;
        for (const SettingName* setting : terminal.missing) names += (names.empty() ? "" : ",") + std::string(setting->name);
        out.push_back(terminal.ip + ":" + names);
    }
    return out;
}

TEST(PartialReportTest, TerminalsThatStopPartwayThroughWhatTheReportCovers)
{
    constexpr ReportEnd unknown = ReportEnd::Unknown, cutOff = ReportEnd::CutOff;
    const struct {
        const char* what;
        const char* rows;
        const char* settings;  // the retry's
        ReportEnd end;
        std::vector<std::string> unfinished;
    } cases[] = {
        {"cut off after its password change", "a:password,heartbeat,task b:password", "password,heartbeat,task", unknown,
         {"b:heartbeat,task"}},
        {"a row taken out of the middle", "a:heartbeat,task,event b:heartbeat,event c:heartbeat,task,event",
         "heartbeat,task,event", unknown, {"b:task"}},
        {"several cut off, each its own rest", "a:heartbeat b:heartbeat,task,event c:heartbeat,task",
         "heartbeat,task,event", unknown, {"a:task,event", "c:event"}},
        {"every terminal complete", "a:heartbeat,task b:heartbeat,task", "heartbeat,task,event", unknown, {}},
        // The report does not say the run was to send what no row names.
        {"a setting of the retry that no row names", "a:heartbeat b:heartbeat", "heartbeat,task", unknown, {}},
        // A retry of fewer settings completes only with those.
        {"a setting the retry does not send", "a:heartbeat,task,event b:heartbeat", "heartbeat,task", unknown,
         {"b:task"}},
        // Its only row is of a setting the retry does not send: not part of what it covers.
        {"a terminal with rows only outside the retry's settings", "a:password,task b:password", "heartbeat,task",
         unknown, {}},
        {"arrival rows and unknown names are no settings", "a:heartbeat,task,arrival,volume b:heartbeat,arrival,volume",
         "heartbeat,task", unknown, {"b:task"}},
        {"no rows", "", "heartbeat", unknown, {}},
        // A .partial is cut off for certain: whatever the retry sends that a terminal has no row of.
        {"a .partial cut off after every password change", "a:password b:password", "password,heartbeat,task", cutOff,
         {"a:heartbeat,task", "b:heartbeat,task"}},
        {"a .partial whose rows lie outside the retry's settings", "a:password b:arrival", "heartbeat", cutOff,
         {"a:heartbeat"}},
        {"a .partial with every terminal done", "a:heartbeat,task b:heartbeat,task", "heartbeat,task", cutOff, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(described(unfinishedTerminals(rowsOf(c.rows), parseSettingList(c.settings).settings, c.end)),
                  c.unfinished)
            << c.what;
    }
}

TEST(PartialReportTest, MissingSettingsGetSkippedRowsWithTheTerminalsName)
{
    std::vector<ReportRow> rows = rowsOf("10.0.0.1:heartbeat,task 10.0.0.2:heartbeat");
    rows[2].name = "";
    rows.push_back(partialRow("10.0.0.2", "arrival", RowResult::Failed));
    rows.back().name = "Gate";
    const std::vector<ReportRow> completed =
        withMissingRows(rows, unfinishedTerminals(rows, parseSettingList("heartbeat,task").settings));
    ASSERT_EQ(completed.size(), rows.size() + 1);
    const ReportRow& added = completed.back();
    EXPECT_EQ(added.ip, "10.0.0.2");
    EXPECT_EQ(added.name, "Gate");  // its first name given
    EXPECT_EQ(added.setting, "task");
    EXPECT_EQ(added.result, RowResult::Skipped);
    EXPECT_EQ(added.cause, Cause::Interrupted);
}

// The retry, the same for the command line and the window, whatever the
// report is called: the cut-off terminal gets the rest with its new password,
// the finished one nothing, the one without rows everything; the counts say
// how many stopped partway.
TEST(PartialReportTest, RetryOfACutOffReportSendsTheRestWhateverItsName)
{
    const SettingList settings = parseSettingList("password,heartbeat,task").settings;
    const std::vector<ReportRow> cutOff{partialRow("127.0.0.2", "password"), partialRow("127.0.0.3", "password"),
                                        partialRow("127.0.0.3", "heartbeat"), partialRow("127.0.0.3", "task"),
                                        partialRow("127.0.0.3", "arrival", RowResult::Failed)};
    RunInput input;
    input.terminals = {{"127.0.0.2", "Lobby", std::nullopt, 2},
                       {"127.0.0.3", "Lobby", std::nullopt, 3},
                       {"127.0.0.4", "Lobby", std::nullopt, 4}};
    input.chosen = input.retryable = settings;
    input.fields.setText("pass", "cfg-pass");
    input.fields.setText("newPass", "cfg-new");
    input.retryRows = cutOff;
    input.retryReportPath = "copied off the full disk.csv";

    const RunCheck check = checkRun(input);
    ASSERT_TRUE(check.plan);
    ASSERT_EQ(check.plan->jobs.size(), 2u);
    EXPECT_EQ(check.plan->jobs[0].terminal.ip, "127.0.0.2");
    EXPECT_TRUE(check.plan->jobs[0].passwordChanged);
    EXPECT_EQ(joinNames(check.plan->jobs[0].settings), "heartbeat, task");
    EXPECT_EQ(check.plan->jobs[1].terminal.ip, "127.0.0.4");
    EXPECT_EQ(check.plan->jobs[1].settings.size(), 3u);
    EXPECT_EQ(check.plan->carried.size(), cutOff.size());
    ASSERT_TRUE(check.plan->retry);
    EXPECT_EQ(check.plan->retry->unfinishedTerminals, 1u);
    EXPECT_EQ(check.plan->retry->reportRows, cutOff.size());

    // Complete, the same report sends only to the terminal it has no row of.
    input.retryRows->push_back(partialRow("127.0.0.2", "heartbeat"));
    input.retryRows->push_back(partialRow("127.0.0.2", "task"));
    const RunCheck complete = checkRun(input);
    ASSERT_TRUE(complete.plan);
    ASSERT_EQ(complete.plan->jobs.size(), 1u);
    EXPECT_EQ(complete.plan->jobs[0].terminal.ip, "127.0.0.4");
    EXPECT_EQ(complete.plan->retry->unfinishedTerminals, 0u);

    EXPECT_TRUE(isPartialReportName("site.csv.partial"));
    EXPECT_FALSE(isPartialReportName(".partial.csv"));
}

}  // namespace
}  // namespace fleet
