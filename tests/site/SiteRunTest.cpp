// A run from the batch window against stand-in terminals: rows change as
// terminals end, the report is the command line's for the same list, the
// window stays responsive, Stop, retry and export.

#include "SiteWindowFixture.h"

#include "RunPanel.h"
#include "SettingsPanel.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "testsupport/FakeTerminal.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>

namespace sitetest {
namespace {

using namespace std::chrono_literals;
using testsupport::BlackHole;
using testsupport::FakeTerminal;
using testsupport::LoopbackTerminal;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using State = TerminalListModel::State;

// Answers each request only after `delay`, so a test can act while it runs.
LoopbackTerminal slowTerminal(std::chrono::milliseconds delay)
{
    return LoopbackTerminal(FakeTerminal::Script{FakeTerminal::pause(delay),
                                                 FakeTerminal::send(testsupport::httpAnswer("{\"success\":true}"))});
}

using SiteRunTest = SiteWindowTest;

TEST_F(SiteRunTest, RunBoxControlsAreNamedByTheirTextWithTheirDefaults)
{
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {{"startButton", "开始"}, {"stopButton", "停止"}, {"retryButton", "重试未成功"}, {"exportButton", "导出报告…"}};
    for (const auto& b : buttons) {
        QPushButton* button = control<QPushButton>(b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(button->accessibleName(), button->text());
    }
    EXPECT_EQ(control<QPushButton>("startButton")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(control<QPushButton>("stopButton")->shortcut(), QKeySequence(Qt::Key_Escape));
    // Nothing to stop or export before a run; a retry then asks for an earlier report.
    for (const char* idle : {"stopButton", "exportButton"})
        EXPECT_FALSE(control<QPushButton>(idle)->isEnabled()) << idle;
    EXPECT_TRUE(control<QPushButton>("retryButton")->isEnabled());

    auto* parallel = control<QSpinBox>("parallelSpin");
    ASSERT_TRUE(parallel);
    EXPECT_EQ(parallel->value(), 32);
    EXPECT_EQ(parallel->minimum(), 1);
    EXPECT_EQ(parallel->maximum(), 256);
    auto* verify = control<QCheckBox>("verifyCheck");
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->text(), QStringLiteral("核对回调到达"));
    EXPECT_EQ(verify->accessibleName(), verify->text());
    EXPECT_FALSE(verify->isChecked());
    EXPECT_EQ(control<QSpinBox>("verifySecondsSpin")->value(), 60);
    EXPECT_TRUE(control<QProgressBar>("progressBar"));
    EXPECT_TRUE(control<QLabel>("progressLabel"));
    EXPECT_TRUE(control<QWidget>("runBox"));
}

// One terminal of each kind: the rows, the count, the progress, and a report
// equal to what callbacksetup-cli apply writes for the same list and config.ini.
TEST_F(SiteRunTest, RunShowsEachTerminalAndWritesTheReportTheCommandLineWrites)
{
    LoopbackTerminal taking;
    LoopbackTerminal refusing("{\"success\":false,\"msg\":\"password error\"}");
    LoopbackTerminal unsure("not json");
    BlackHole switchedOff;
    if (!switchedOff.ready()) GTEST_SKIP() << "the accept queue would not fill";
    importList({taking.ip() + ",一号门", refusing.ip() + ",二号门", unsure.ip() + ",三号门", switchedOff.ip() + ",四号门"});

    // The event loop's lateness while the run goes on: a 10 ms probe.
    std::vector<qint64> lateness;
    QElapsedTimer sinceLast;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sinceLast.isValid()) lateness.push_back(std::max<qint64>(0, sinceLast.elapsed() - 10));
        sinceLast.restart();
    });
    probe.start();

    click("startButton");
    ASSERT_TRUE(run().isRunning());
    // While it runs nothing can change the list or the settings; Stop can be pressed.
    EXPECT_FALSE(control<QPushButton>("importButton")->isEnabled());
    EXPECT_FALSE(window->settingsPanel()->isEnabled());
    EXPECT_FALSE(control<QPushButton>("startButton")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("stopButton")->isEnabled());
    ASSERT_TRUE(waitForRunEnd());
    probe.stop();

    EXPECT_EQ(model().stateOf(0), State::Ok);
    EXPECT_EQ(model().stateOf(1), State::Refused);
    EXPECT_EQ(model().stateOf(2), State::Unconfirmed);
    EXPECT_EQ(model().stateOf(3), State::Failed);
    EXPECT_EQ(model().data(model().index(0, TerminalListModel::ResultColumn)).toString(), QStringLiteral("7/7 成功"));
    // One set of words and counts: the count line, the progress and the bar agree.
    EXPECT_EQ(control<QLabel>("countLabel")->text(), QStringLiteral("共 4 台 · 成功 1 · 拒绝 1 · 未确认 1 · 失败 1 · 跳过 0"));
    EXPECT_THAT(control<QLabel>("progressLabel")->text().toStdString(),
                StartsWith("已完成 4 / 4 · 成功 1 · 拒绝 1 · 未确认 1 · 失败 1 · 跳过 0 · 用时 "));
    EXPECT_EQ(control<QProgressBar>("progressBar")->value(), 4);
    EXPECT_EQ(control<QProgressBar>("progressBar")->text(), QStringLiteral("4 / 4"));
    // The result column in Chinese from the table of causes: no English, no
    // Windows error number, no window message of the main window.
    for (int row = 1; row < 4; ++row) {
        const std::string result = model().data(model().index(row, TerminalListModel::ResultColumn)).toString().toStdString();
        SCOPED_TRACE(result);
        EXPECT_EQ(result.find("Socket Error"), std::string::npos);
        EXPECT_EQ(result.find("timed out"), std::string::npos);
        EXPECT_EQ(result.find("连接失败,"), std::string::npos);
    }
    EXPECT_EQ(model().data(model().index(3, TerminalListModel::ResultColumn)).toString().toStdString(),
              "0/7 · " + fleet::causeText(fleet::Cause::ConnectTimeout, fleet::Language::Chinese));
    EXPECT_EQ(model().data(model().index(2, TerminalListModel::ResultColumn)).toString().toStdString(),
              "0/7 · " + fleet::causeText(fleet::Cause::Unconfirmed, fleet::Language::Chinese));
    EXPECT_TRUE(control<QPushButton>("importButton")->isEnabled());
    EXPECT_TRUE(window->settingsPanel()->isEnabled());
    EXPECT_TRUE(control<QPushButton>("retryButton")->isEnabled());

    // The report is there under its own name, the .partial gone.
    const std::vector<std::string> written = reports();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(written[0])).fileName().startsWith(QStringLiteral("报告-"))) << written[0];
    EXPECT_TRUE(samePath(run().lastReportPath(), QString::fromStdString(written[0])))
        << run().lastReportPath().toStdString() << " " << written[0];

    QProcess cli;
    const std::string cliReport = utf8Path(folder.path("cli-report.csv"));
    cli.start(QStringLiteral(CALLBACKSETUP_CLI_PATH),
              {"apply", "--terminals", qtPath(folder.path("terminals.csv")), "--config",
               QString::fromStdString(configPath), "--report", QString::fromStdString(cliReport)});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 1) << cli.readAllStandardError().toStdString();
    const auto fromWindow = reportRecords(written[0], true);
    EXPECT_EQ(fromWindow.size(), 1u + 4 * 7);
    EXPECT_EQ(fromWindow, reportRecords(cliReport, true));

#ifndef _WIN32  // Windows chooses the language by its display language, not by LC_ALL
    // A Chinese user's command line writes the window's messages too.
    QProcess chinese;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "zh_CN.UTF-8");
    chinese.setProcessEnvironment(environment);
    const std::string chineseReport = utf8Path(folder.path("cli-report-zh.csv"));
    chinese.start(QStringLiteral(CALLBACKSETUP_CLI_PATH),
                  {"apply", "--terminals", qtPath(folder.path("terminals.csv")), "--config",
                   QString::fromStdString(configPath), "--report", QString::fromStdString(chineseReport)});
    ASSERT_TRUE(chinese.waitForFinished(60000));
    EXPECT_EQ(chinese.exitCode(), 1);
    const auto withMessages = [](std::vector<std::vector<std::string>> records) {
        for (auto& fields : records) {
            if (fields.size() == 10) fields = {fields[0], fields[2], fields[3], fields[4], fields[8]};
        }
        return records;
    };
    EXPECT_EQ(withMessages(reportRecords(written[0])), withMessages(reportRecords(chineseReport)));
#endif

    ASSERT_FALSE(lateness.empty());
    std::sort(lateness.begin(), lateness.end());
    EXPECT_LE(lateness[lateness.size() * 95 / 100], 100) << "the window stalled during the run";
}

TEST_F(SiteRunTest, FirstStopLetsTheRunningTerminalFinishAndSkipsTheRest)
{
    LoopbackTerminal one = slowTerminal(600ms);
    LoopbackTerminal other = slowTerminal(600ms);
    importList({one.ip() + ",甲", other.ip() + ",乙"});
    control<QSpinBox>("parallelSpin")->setValue(1);
    click("startButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return one.connections() + other.connections() > 0; }, 10000));
    // The list tells the terminal being sent from the one that waits its turn.
    const int runningRow = one.connections() == 1 ? 0 : 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().stateOf(runningRow) == State::Running; }, 2000));
    EXPECT_EQ(model().stateOf(1 - runningRow), State::Waiting);
    click("stopButton");
    EXPECT_THAT(control<QLabel>("progressLabel")->text().toStdString(), HasSubstr("正在停止"));
    ASSERT_TRUE(waitForRunEnd());

    // Whichever went first took its request under way; nothing started after it.
    ASSERT_EQ(one.connections() + other.connections(), 1);
    const std::string ran = one.connections() == 1 ? one.ip() : other.ip();
    const std::string waited = one.connections() == 1 ? other.ip() : one.ip();
    EXPECT_THAT(control<QLabel>("progressLabel")->text().toStdString(), HasSubstr("已停止"));
    const auto rows = reportRows(run().lastReportPath().toStdString());
    EXPECT_EQ(rows.at(ran + " heartbeat").first, "ok");
    EXPECT_EQ(rows.at(ran + " task"), std::make_pair(std::string("skipped"), fleet::causeMessage(fleet::Cause::Interrupted, fleet::Language::Chinese)));
    EXPECT_EQ(rows.at(waited + " heartbeat"), std::make_pair(std::string("skipped"), fleet::causeMessage(fleet::Cause::Interrupted, fleet::Language::Chinese)));
    EXPECT_EQ(rows.size(), 14u);
}

TEST_F(SiteRunTest, SecondStopEndsAtOnceWithTheReportClosed)
{
    LoopbackTerminal hanging = slowTerminal(3000ms);
    importList({hanging.ip() + ",甲"});
    click("startButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.connections() > 0; }, 10000));
    QElapsedTimer stopping;
    stopping.start();
    click("stopButton");
    click("stopButton");
    ASSERT_TRUE(waitForRunEnd(5s));
    EXPECT_LT(stopping.elapsed(), 1500) << "the second Stop waited for the terminal";
    const auto rows = reportRows(run().lastReportPath().toStdString());
    EXPECT_EQ(rows.at(hanging.ip() + " heartbeat").second, fleet::causeMessage(fleet::Cause::StoppedUnderWay, fleet::Language::Chinese));
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_FALSE(std::filesystem::exists(fsPath(run().lastReportPath() + ".partial")));
}

// The report cannot be written when the run ends (something took its
// place): the box says where the rows are and what to check, the .partial
// stays with every finished row, and a retry goes on from it.
TEST_F(SiteRunTest, AReportThatCannotBeWrittenLeavesThePartialForTheRetry)
{
    LoopbackTerminal taking = slowTerminal(300ms);
    importList({taking.ip() + ",甲"});
    click("startButton");
    const std::filesystem::path partial = blockTheFinalReport();
    ASSERT_FALSE(partial.empty());
    ASSERT_TRUE(waitForRunEnd());

    ASSERT_EQ(dialogs.warned.size(), 1);
    const QString partialText = qtPath(partial);
    EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr("无法写入报告"));
    EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr(partialText.toStdString()));
    EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr("请检查该磁盘的剩余空间"));
    EXPECT_EQ(fsPath(run().lastReportPath().toStdString()), partial);
    const auto rows = reportRows(utf8Path(partial));
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.at(taking.ip() + " heartbeat").first, "ok");

    // The retry reads the .partial: everything took, so nothing is sent again.
    const int before = taking.connections();
    click("retryButton");
    EXPECT_FALSE(run().isRunning());
    EXPECT_EQ(taking.connections(), before);
    ASSERT_EQ(dialogs.informed.size(), 1);
    EXPECT_THAT(dialogs.informed[0].toStdString(), HasSubstr("没有需要重试的终端"));
}

// The retry sends only what did not succeed, and its report holds the whole site.
TEST_F(SiteRunTest, RetrySendsOnlyWhatDidNotSucceed)
{
    LoopbackTerminal taking;
    LoopbackTerminal refusing("{\"success\":false}");
    importList({taking.ip() + ",甲", refusing.ip() + ",乙"});
    ASSERT_TRUE(runToEnd());
    const QString firstReport = run().lastReportPath();
    const int takingBefore = taking.connections();
    const int refusingBefore = refusing.connections();

    ASSERT_TRUE(runToEnd("retryButton"));
    EXPECT_NE(run().lastReportPath(), firstReport);
    EXPECT_EQ(taking.connections(), takingBefore) << "a terminal that took everything was sent again";
    EXPECT_EQ(refusing.connections(), refusingBefore + 7);
    const auto rows = reportRows(run().lastReportPath().toStdString());
    EXPECT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows.at(taking.ip() + " identify").first, "ok");
    EXPECT_EQ(rows.at(refusing.ip() + " identify").first, "refused");
    // The carried rows still count in the list.
    EXPECT_EQ(model().stateOf(0), State::Ok);
    EXPECT_EQ(model().rowsOf(0).size(), 7u);
    EXPECT_EQ(model().stateOf(1), State::Refused);
    // A retry's progress counts the whole site, as the count line does: the
    // carried terminal is done from the start.
    EXPECT_EQ(control<QLabel>("countLabel")->text(), QStringLiteral("共 2 台 · 成功 1 · 拒绝 1 · 未确认 0 · 失败 0 · 跳过 0"));
    EXPECT_THAT(control<QLabel>("progressLabel")->text().toStdString(),
                StartsWith("已完成 2 / 2 · 成功 1 · 拒绝 1 · 未确认 0 · 失败 0 · 跳过 0 · 用时 "));
    EXPECT_EQ(control<QProgressBar>("progressBar")->text(), QStringLiteral("2 / 2"));
}

// A window that has not run yet retries the report it is given, here the
// command line's for the same list.
TEST_F(SiteRunTest, RetryOfTheCommandLinesReportSendsOnlyWhatItHoldsAsNotOk)
{
    LoopbackTerminal taking;
    LoopbackTerminal refusing("{\"success\":false}");
    importList({taking.ip() + ",甲", refusing.ip() + ",乙"});
    QProcess cli;
    // An English user's report: the window retries it all the same.
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert("LC_ALL", "C.UTF-8");
    cli.setProcessEnvironment(english);
    const std::string cliReport = utf8Path(folder.path("命令行报告.csv"));
    cli.start(QStringLiteral(CALLBACKSETUP_CLI_PATH),
              {"apply", "--terminals", qtPath(folder.path("terminals.csv")), "--config",
               QString::fromStdString(configPath), "--report", QString::fromStdString(cliReport)});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 1) << cli.readAllStandardError().toStdString();
    const int takingBefore = taking.connections();
    const int refusingBefore = refusing.connections();

    click("retryButton");  // cancelled: nothing is sent
    EXPECT_FALSE(run().isRunning());
    EXPECT_EQ(dialogs.opened.last(), QStringLiteral("选择要重试的报告"));

    dialogs.openPaths.push_back(QString::fromStdString(cliReport));
    ASSERT_TRUE(runToEnd("retryButton"));
    EXPECT_EQ(taking.connections(), takingBefore);
    EXPECT_EQ(refusing.connections(), refusingBefore + 7);
    const auto rows = reportRows(run().lastReportPath().toStdString());
    EXPECT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows.at(taking.ip() + " task").first, "ok");
    // The carried rows are told in Chinese in the window's report.
    EXPECT_EQ(rows.at(taking.ip() + " task").second, fleet::causeText(fleet::Cause::Ok, fleet::Language::Chinese));
    EXPECT_EQ(model().stateOf(0), State::Ok);
    EXPECT_EQ(model().stateOf(1), State::Refused);
}

// A report of an older version: no cause column, its messages English
// sentences of their own. The retry reads the results alone, and what the
// window shows and writes of it is the table's Chinese.
TEST_F(SiteRunTest, RetryOfAnOlderEnglishReportReadsItsResultsNotItsMessages)
{
    LoopbackTerminal taking;
    LoopbackTerminal refusing("{\"success\":false}");
    importList({taking.ip() + ",甲", refusing.ip() + ",乙"});
    std::string csv = "\xEF\xBB\xBFip,name,setting,result,message,answer,ms,time\n";
    for (const char* setting : {"heartbeat", "task", "task-result", "photo", "event", "qrcode", "identify"}) {
        csv += taking.ip() + ",甲," + setting + ",ok,the terminal took it,\"{\"\"success\"\":true}\",5,2026-12-01 10:00:00\n";
        const std::string name = setting;
        csv += refusing.ip() + ",乙," + setting +
               (name == "heartbeat" ? ",ok,the terminal took it,,5,"
                : name == "task"    ? ",unconfirmed,task: the answer does not say whether the setting took,x,5,"
                : name == "photo"   ? ",failed,\"Socket Error # 10061\r\nConnection refused.\",,5,"
                                    : ",skipped,not sent: interrupted,,0,") +
               "2026-12-01 10:00:00\n";
    }
    const std::string old = writeFile(folder, "old-report.csv", csv);
    const int takingBefore = taking.connections();
    const int refusingBefore = refusing.connections();

    dialogs.openPaths.push_back(QString::fromStdString(old));
    ASSERT_TRUE(runToEnd("retryButton"));
    EXPECT_TRUE(dialogs.warned.isEmpty()) << dialogs.warned.join("\n").toStdString();
    EXPECT_EQ(taking.connections(), takingBefore);
    EXPECT_EQ(refusing.connections(), refusingBefore + 6) << "everything but the heartbeat goes again";
    const auto rows = reportRows(run().lastReportPath().toStdString());
    EXPECT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows.at(refusing.ip() + " heartbeat"),
              std::make_pair(std::string("ok"), fleet::causeText(fleet::Cause::Ok, fleet::Language::Chinese)));
    EXPECT_EQ(rows.at(refusing.ip() + " task").first, "refused");
    EXPECT_EQ(rows.at(taking.ip() + " qrcode").second, fleet::causeText(fleet::Cause::Ok, fleet::Language::Chinese));
    EXPECT_EQ(model().data(model().index(0, TerminalListModel::ResultColumn)).toString(), QStringLiteral("7/7 成功"));
    EXPECT_EQ(model().stateOf(1), State::Refused);
    const QString result = model().data(model().index(1, TerminalListModel::ResultColumn)).toString();
    EXPECT_TRUE(result.startsWith(QStringLiteral("1/7 · 终端拒绝了设置"))) << result.toStdString();
}

// A report cut off in the middle of a terminal, under a name that is no
// .partial: the window's retry sends the rest, as the command line's does.
TEST_F(SiteRunTest, RetryOfAReportCutOffUnderAnotherNameSendsTheRest)
{
    LoopbackTerminal done;
    LoopbackTerminal cutOff;
    importList({done.ip() + ",甲", cutOff.ip() + ",乙"});
    std::string csv = "\xEF\xBB\xBFip,name,setting,result,message,answer,ms,time,cause,value\n";
    for (const char* setting : {"heartbeat", "task", "task-result", "photo", "event", "qrcode", "identify"})
        csv += done.ip() + ",甲," + setting + ",ok,,,5,2026-12-01 10:00:00,ok,\n";
    csv += cutOff.ip() + ",乙,heartbeat,ok,,,5,2026-12-01 10:00:00,ok,\n";
    const std::string copied = writeFile(folder, "从满盘复制的报告.csv", csv);
    const int doneBefore = done.connections();
    const int cutOffBefore = cutOff.connections();

    dialogs.openPaths.push_back(QString::fromStdString(copied));
    ASSERT_TRUE(runToEnd("retryButton"));
    EXPECT_TRUE(dialogs.warned.isEmpty()) << dialogs.warned.join("\n").toStdString();
    EXPECT_EQ(done.connections(), doneBefore);
    EXPECT_EQ(cutOff.connections(), cutOffBefore + 6) << "the settings the cut-off terminal has no row of";
    const auto rows = reportRows(run().lastReportPath().toStdString());
    EXPECT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows.at(cutOff.ip() + " identify").first, "ok");
    EXPECT_EQ(model().stateOf(1), State::Ok);
}

// The heartbeat URL changed since the report: the retry asks, and sends the
// new URL to every terminal or to none, never to only the one that failed.
TEST_F(SiteRunTest, RetryAsksBeforeAChangedValueGoesToEveryTerminal)
{
    LoopbackTerminal taking;
    LoopbackTerminal refusing("{\"success\":false}");
    importList({taking.ip() + ",甲", refusing.ip() + ",乙"});
    ASSERT_TRUE(runToEnd());
    control<QLineEdit>("heartEdit")->setText(QStringLiteral("http://10.9.8.7:8888/moved"));
    const int takingBefore = taking.connections();
    const int refusingBefore = refusing.connections();

    dialogs.nextChoice = SiteDialogs::Choice::No;
    click("retryButton");
    EXPECT_FALSE(run().isRunning());
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_THAT(dialogs.asked[0].toStdString(), HasSubstr("http://10.9.8.7:8888/moved"));
    EXPECT_THAT(dialogs.asked[0].toStdString(), HasSubstr("1 台终端成功设置为 http://10.9.8.7:8888/heartEdit"));
    EXPECT_EQ(taking.connections() + refusing.connections(), takingBefore + refusingBefore);

    dialogs.nextChoice = SiteDialogs::Choice::Yes;
    ASSERT_TRUE(runToEnd("retryButton"));
    EXPECT_EQ(taking.connections(), takingBefore + 1) << "the new URL did not reach the terminal that took the old";
    EXPECT_EQ(refusing.connections(), refusingBefore + 7);
}

TEST_F(SiteRunTest, RetryOfASiteThatTookEverythingSendsNothing)
{
    LoopbackTerminal taking;
    importList({taking.ip() + ",甲"});
    ASSERT_TRUE(runToEnd());
    const int before = taking.connections();
    click("retryButton");
    EXPECT_FALSE(run().isRunning());
    EXPECT_EQ(taking.connections(), before);
    ASSERT_EQ(dialogs.informed.size(), 1);
    EXPECT_THAT(dialogs.informed[0].toStdString(), HasSubstr("没有需要重试的终端"));
}

TEST_F(SiteRunTest, ExportCopiesTheReportAndAsksBeforeReplacingAFile)
{
    LoopbackTerminal taking;
    importList({taking.ip() + ",甲"});
    ASSERT_TRUE(runToEnd());
    const std::string report = readFile(fsPath(run().lastReportPath()));
    ASSERT_FALSE(report.empty());

    const QString target = qtPath(folder.path() / fsPath("导出.csv"));
    dialogs.savePaths.push_back(target);
    click("exportButton");
    EXPECT_EQ(readFile(fsPath(target)), report);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(window->statusBar()->currentMessage(), "报告已导出到 " + QDir::toNativeSeparators(target));

    testsupport::writeBytes(fsPath(target), "older");
    dialogs.nextChoice = SiteDialogs::Choice::No;
    dialogs.savePaths.push_back(target);
    click("exportButton");
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(readFile(fsPath(target)), "older");

    dialogs.nextChoice = SiteDialogs::Choice::Yes;
    dialogs.savePaths.push_back(target);
    click("exportButton");
    EXPECT_EQ(readFile(fsPath(target)), report);
}

}  // namespace
}  // namespace sitetest
