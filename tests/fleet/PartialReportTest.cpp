// A .partial that stops in the middle of a terminal: the settings it has no
// row of are sent again by a retry, as every other one that did not succeed.

#include "fleet/PartialReport.h"
#include "fleet/Report.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

ReportRow partialRow(std::string ip, std::string setting, RowResult result)
{
    ReportRow made;
    made.ip = std::move(ip);
    made.name = "Lobby";
    made.setting = std::move(setting);
    made.result = result;
    return made;
}

TEST(PartialReportTest, ATerminalCutOffMidwayGetsItsOtherSettingsAgain)
{
    const SettingList settings = parseSettingList("password,heartbeat,task").settings;
    const std::vector<ReportRow> partial{partialRow("127.0.0.2", "password", RowResult::Ok),
                                         partialRow("127.0.0.3", "password", RowResult::Ok),
                                         partialRow("127.0.0.3", "heartbeat", RowResult::Ok),
                                         partialRow("127.0.0.3", "task", RowResult::Ok),
                                         partialRow("127.0.0.3", "arrival", RowResult::Failed)};
    const std::vector<Terminal> list{{"127.0.0.2", "Lobby", std::nullopt, 2},
                                     {"127.0.0.3", "Lobby", std::nullopt, 3},
                                     {"127.0.0.4", "Lobby", std::nullopt, 4}};

    const std::vector<ReportRow> completed = completePartialReport(partial, "site.csv.partial", settings);
    ASSERT_EQ(completed.size(), partial.size() + 2);
    EXPECT_EQ(completed[5].setting, "heartbeat");
    EXPECT_EQ(completed[6].setting, "task");
    EXPECT_EQ(completed[6].ip, "127.0.0.2");
    EXPECT_EQ(completed[6].name, "Lobby");
    EXPECT_EQ(completed[6].result, RowResult::Skipped);

    // The retry: the cut-off terminal gets the rest with its new password,
    // the finished one nothing, the one without rows everything.
    const RetryPlan plan = planRetry(completed, list, {settings, settings});
    ASSERT_EQ(plan.jobs.size(), 2u);
    EXPECT_EQ(plan.jobs[0].terminal.ip, "127.0.0.2");
    EXPECT_TRUE(plan.jobs[0].passwordChanged);
    EXPECT_EQ(joinNames(plan.jobs[0].settings), "heartbeat, task");
    EXPECT_EQ(plan.jobs[1].terminal.ip, "127.0.0.4");
    EXPECT_EQ(plan.jobs[1].settings.size(), 3u);

    // A finished report is complete by itself: taken as it is.
    EXPECT_EQ(completePartialReport(partial, "site.csv", settings).size(), partial.size());
    EXPECT_FALSE(isPartialReportName(".partial.csv"));
}

}  // namespace
}  // namespace fleet
