// The batch window over a whole site: 先试一台 sends to one terminal before
// the rest, 失败超过 N % 时停止 halts a run that keeps failing, both kept in
// [Site]; and a password change on many terminals is asked about first.

#include "SiteWindowFixture.h"

#include "RunPanel.h"
#include "TerminalListModel.h"

#include "fleet/Causes.h"
#include "testsupport/FakeTerminal.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>

#include <algorithm>
#include <string>

namespace sitetest {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeTerminal;
using testsupport::LoopbackTerminal;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using SiteRolloutTest = SiteWindowTest;

// '.' takes everything, 'r' refuses with 密码错误, '-' is switched off (nothing
// listens there). Each answer comes after `delay`.
struct Site {
    std::vector<std::string> ips;
    std::vector<std::unique_ptr<LoopbackTerminal>> terminals;

    explicit Site(const std::string& pattern, std::chrono::milliseconds delay = 0ms)
    {
        for (const char c : pattern) {
            if (c == '-') {
                terminals.push_back(nullptr);
                ips.push_back(testsupport::nextLoopbackAddress());
                continue;
            }
            const std::string body = c == 'r' ? "{\"success\":false,\"msg\":\"密码错误\"}" : "{\"success\":true}";
            terminals.push_back(std::make_unique<LoopbackTerminal>(FakeTerminal::Script{
                FakeTerminal::pause(delay), FakeTerminal::send(testsupport::httpAnswer(body))}));
            ips.push_back(terminals.back()->ip());
        }
    }
    std::vector<std::string> rows() const
    {
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < ips.size(); ++i) listed.push_back(ips[i] + ",门" + std::to_string(i + 1));
        return listed;
    }
    std::size_t contacted() const
    {
        return static_cast<std::size_t>(std::count_if(terminals.begin(), terminals.end(), [](const auto& terminal) {
            return terminal && terminal->connections() > 0;
        }));
    }
};

// The report's rows with this cause.
std::size_t rowsWithCause(const std::string& report, const std::string& cause)
{
    const auto records = reportRecords(report);
    return static_cast<std::size_t>(std::count_if(records.begin() + 1, records.end(), [&](const auto& record) {
        return record.size() > 8 && record[8] == cause;
    }));
}

TEST_F(SiteRolloutTest, CanaryFollowsTheListsSizeUntilSetAndBothChoicesAreKept)
{
    auto* canary = control<QCheckBox>("canaryCheck");
    auto* halt = control<QCheckBox>("haltCheck");
    auto* percent = control<QSpinBox>("haltPercentSpin");
    ASSERT_TRUE(canary && halt && percent);
    EXPECT_EQ(canary->text(), QStringLiteral("先试一台"));
    EXPECT_EQ(canary->accessibleName(), canary->text());
    EXPECT_FALSE(halt->accessibleName().isEmpty());
    EXPECT_FALSE(halt->isChecked());
    EXPECT_EQ(percent->value(), 30);
    EXPECT_FALSE(percent->isEnabled()) << "off until ticked";

    const Site big(std::string(11, '-')), small(std::string(10, '-'));
    importList(big.rows());
    EXPECT_TRUE(canary->isChecked()) << "more than 10 terminals";
    importList(small.rows());
    EXPECT_FALSE(canary->isChecked());

    // Set by the user: kept whatever the list, and in [Site] for next time.
    canary->click();
    halt->click();
    percent->setValue(25);
    importList(big.rows());
    EXPECT_TRUE(canary->isChecked());
    canary->click();
    importList(big.rows());
    EXPECT_FALSE(canary->isChecked());
    const std::string config = readFile(fsPath(configPath));
    EXPECT_THAT(config, HasSubstr("Canary=0"));
    EXPECT_THAT(config, HasSubstr("HaltOn=1"));
    EXPECT_THAT(config, HasSubstr("HaltAtPercent=25"));

    openWindow();
    EXPECT_FALSE(control<QCheckBox>("canaryCheck")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("haltCheck")->isChecked());
    EXPECT_EQ(control<QSpinBox>("haltPercentSpin")->value(), 25);
    EXPECT_TRUE(control<QSpinBox>("haltPercentSpin")->isEnabled());
}

// config.ini's password is wrong: every terminal would refuse. The run costs
// the canary only, says 试发中 while it runs, and names above the list what
// failed on which terminal and what to check.
TEST_F(SiteRolloutTest, WrongPasswordCostsOneTerminalAndTheWindowSaysWhy)
{
    const Site site(std::string(12, 'r'), 150ms);
    importList(site.rows());
    auto* banner = control<QLabel>("rolloutStopLabel");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isHidden());

    click("startButton");
    auto* progress = control<QLabel>("progressLabel");
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->text().contains(QStringLiteral("试发中")); }, 5000))
        << progress->text().toStdString();
    ASSERT_TRUE(waitForRunEnd());

    EXPECT_EQ(site.contacted(), 1u);
    EXPECT_TRUE(site.terminals[0]->connections() > 0);
    EXPECT_FALSE(banner->isHidden());
    const std::string reason = banner->text().toStdString();
    EXPECT_THAT(reason, StartsWith("先试的终端 " + site.ips[0] + "（门1） 没有成功，其余终端未发送："));
    EXPECT_THAT(reason, HasSubstr("被拒绝: 密码错误 - " +
                                  fleet::causeAdvice(fleet::Cause::Refused, fleet::Language::Chinese)));
    EXPECT_EQ(banner->accessibleName(), banner->text());
    EXPECT_THAT(progress->text().toStdString(), HasSubstr("已停止"));
    EXPECT_THAT(progress->text().toStdString(), StartsWith("已完成 1 / 12 · "));
    EXPECT_THAT(progress->text().toStdString(), HasSubstr("跳过 11"));
    EXPECT_FALSE(progress->text().contains(QStringLiteral("试发中")));
    ASSERT_EQ(reports().size(), 1u);
    const std::size_t perTerminal = rowsWithCause(reports().back(), "refused");  // the canary's rows
    EXPECT_GT(perTerminal, 0u);
    EXPECT_EQ(rowsWithCause(reports().back(), "canary-failed"), 11 * perTerminal);

    // A retry is no first run: without the box set by hand, it has no canary.
    ASSERT_TRUE(runToEnd("retryButton"));
    EXPECT_EQ(site.contacted(), 12u);
    EXPECT_TRUE(banner->isHidden());
}

// The last run belongs to its list: once another list is opened, or the
// list emptied, its stop, progress and report are no longer shown or offered.
TEST_F(SiteRolloutTest, AnotherOrAnEmptiedListLeavesTheLastRunBehind)
{
    const Site site(std::string(12, 'r'));
    auto* banner = control<QLabel>("rolloutStopLabel");
    auto* progress = control<QLabel>("progressLabel");
    auto* exportButton = control<QPushButton>("exportButton");
    ASSERT_TRUE(banner && progress && exportButton);
    for (const bool emptied : {false, true}) {
        SCOPED_TRACE(emptied ? "emptied" : "another list");
        importList(site.rows());
        click("startButton");
        ASSERT_TRUE(waitForRunEnd());
        ASSERT_FALSE(banner->isHidden());
        ASSERT_TRUE(exportButton->isEnabled());
        ASSERT_FALSE(progress->text().isEmpty());

        if (emptied)
            model().removeRows(0, model().rowCount());
        else
            importList({"127.0.0.1,另一栋"});
        EXPECT_TRUE(banner->isHidden());
        EXPECT_TRUE(progress->text().isEmpty());
        EXPECT_FALSE(exportButton->isEnabled());
        // 重试未成功 asks for a report rather than taking the last list's.
        if (emptied) continue;
        dialogs.opened.clear();
        click("retryButton");
        EXPECT_EQ(dialogs.opened, QStringList{QStringLiteral("选择要重试的报告")});
    }
}

// The list's canary column picks the terminal that goes first.
TEST_F(SiteRolloutTest, RowMarkedInTheListsCanaryColumnGoesFirst)
{
    const Site site(std::string(12, 'r'));
    std::vector<std::string> rows = site.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] += i == 6 ? ",是" : ",";
    importList(rows, "ip,name,canary");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(site.contacted(), 1u);
    EXPECT_GT(site.terminals[6]->connections(), 0);
    EXPECT_THAT(control<QLabel>("rolloutStopLabel")->text().toStdString(),
                StartsWith("先试的终端 " + site.ips[6] + "（门7）"));
}

TEST_F(SiteRolloutTest, HaltedRunShowsItsReasonAboveTheList)
{
    std::string fortyPercent, tenPercentOff;
    for (int i = 0; i < 8; ++i) fortyPercent += "..rr.";
    for (int i = 0; i < 4; ++i) tenPercentOff += ".....-....";
    const struct {
        const char* name;
        std::string pattern;
        std::size_t fewest, most;
        bool halted;
    } cases[] = {
        {"40 % refusing halts after about 20", fortyPercent, 20, 22, true},
        {"10 % switched off runs to the end", tenPercentOff, 36, 36, false},
    };
    control<QCheckBox>("haltCheck")->click();
    control<QSpinBox>("parallelSpin")->setValue(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Site site(c.pattern);
        importList(site.rows());
        ASSERT_TRUE(runToEnd());
        EXPECT_GE(site.contacted(), c.fewest);
        EXPECT_LE(site.contacted(), c.most);
        auto* banner = control<QLabel>("rolloutStopLabel");
        EXPECT_EQ(!banner->isHidden(), c.halted);
        const std::size_t halted = rowsWithCause(run().lastReportPath().toStdString(), "halted");
        if (!c.halted) {
            EXPECT_EQ(halted, 0u);
            continue;
        }
        EXPECT_GT(halted, 0u);
        const std::string text = banner->text().toStdString();
        const std::string ended = "未成功的终端超过 30%，已停止：已结束的 20 台中 ";
        ASSERT_THAT(text, StartsWith(ended));
        // Which 20 ended first depends on the two workers' timing: 7 to 9 of them refuse.
        const int notOk = std::stoi(text.substr(ended.size()));
        EXPECT_GE(notOk, 7);
        EXPECT_LE(notOk, 9);
        EXPECT_THAT(text, HasSubstr("最多的原因（" + std::to_string(notOk) + " 台）：" +
                                    fleet::causeText(fleet::Cause::Refused, fleet::Language::Chinese)));
    }
}

TEST_F(SiteRolloutTest, PasswordChangeOnManyTerminalsAsksFirst)
{
    const Site site("...");
    importList(site.rows());
    control<QCheckBox>("sendPassword")->click();
    dialogs.nextChoice = SiteDialogs::Choice::No;
    click("startButton");
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("将修改 3 台终端的密码，确定继续？")});
    EXPECT_FALSE(run().isRunning());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(site.contacted(), 0u);

    dialogs.nextChoice = SiteDialogs::Choice::Yes;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(site.contacted(), 3u);
}

}  // namespace
}  // namespace sitetest
