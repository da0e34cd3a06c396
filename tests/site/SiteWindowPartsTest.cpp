// The batch window around its runs: what refuses a run before anything is
// sent, the arrival check, the details of a terminal, closing during a run,
// the [Site] section, the scan and where reports go.

#include "SiteWindowFixture.h"

#include "DetailsPane.h"
#include "ReportLocation.h"
#include "RunPanel.h"
#include "ScanDialog.h"
#include "SettingsPanel.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "settings/SiteSettings.h"
#include "testsupport/FakeTerminal.h"
#include "testsupport/HeartbeatTerminal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <functional>

namespace sitetest {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeTerminal;
using testsupport::LoopbackTerminal;
using ::testing::HasSubstr;
using State = TerminalListModel::State;

using SiteWindowPartsTest = SiteWindowTest;

// Each case leaves something that stops the run with a box, and nothing is sent.
TEST_F(SiteWindowPartsTest, StartRefusesWhatCannotBeRunWithABoxSayingWhy)
{
    LoopbackTerminal terminal;
    const struct {
        const char* what;
        std::function<void(SiteWindowPartsTest&)> prepare;
        std::string warning;
    } cases[] = {
        {"an empty list", [](SiteWindowPartsTest&) {}, "列表中没有终端"},
        {"an invalid address",
         [&](SiteWindowPartsTest& t) {
             t.importList({terminal.ip() + ",甲"});
             t.model().setData(t.model().index(0, TerminalListModel::IpColumn), QStringLiteral("300.1.1.1"));
         },
         "无效或重复的地址"},
        {"an address twice, by its row",
         [&](SiteWindowPartsTest& t) {
             t.importList({terminal.ip() + ",甲", "10.1.1.1,乙"});
             t.model().setData(t.model().index(1, TerminalListModel::IpColumn), QString::fromStdString(terminal.ip()));
         },
         "第 2 行的 " + terminal.ip() + " 与第 1 行重复"},
        {"nothing chosen",
         [&](SiteWindowPartsTest& t) {
             t.importList({terminal.ip() + ",甲"});
             for (QCheckBox* box : t.window->settingsPanel()->findChildren<QCheckBox*>())
                 if (box->objectName().startsWith("send")) box->setChecked(false);
         },
         "没有勾选要发送的设置"},
        {"no password for a row without its own",
         [&](SiteWindowPartsTest& t) {
             writeConfig(t.configPath, "http://10.9.8.7:8888/", {"pass"});
             t.openWindow();
             t.importList({terminal.ip() + ",甲"});
         },
         "需要密码，但密码为空"},
        {"a new password that is empty",
         [&](SiteWindowPartsTest& t) {
             writeConfig(t.configPath, "http://10.9.8.7:8888/", {"newPass"});
             t.openWindow();
             t.importList({terminal.ip() + ",甲"});
             t.control<QCheckBox>("sendPassword")->setChecked(true);
         },
         "需要新密码"},
        {"an arrival check without the heartbeat",
         [&](SiteWindowPartsTest& t) {
             t.importList({terminal.ip() + ",甲"});
             t.control<QCheckBox>("sendHeartbeat")->setChecked(false);
             t.control<QCheckBox>("verifyCheck")->setChecked(true);
         },
         "核对回调到达需要勾选"},
        {"an arrival check on another computer's address",
         [&](SiteWindowPartsTest& t) {
             t.importList({terminal.ip() + ",甲"});
             t.control<QCheckBox>("verifyCheck")->setChecked(true);
         },
         "无法核对回调到达"},
        // A name would be looked up on the window's thread: IP addresses only.
        {"an arrival check on a host name",
         [&](SiteWindowPartsTest& t) {
             writeConfig(t.configPath, "http://laptop.invalid:8888/");
             t.openWindow();
             t.importList({terminal.ip() + ",甲"});
             t.control<QCheckBox>("verifyCheck")->setChecked(true);
         },
         "laptop.invalid 不是 IP 地址"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh config.ini: the window would reopen the list of the case before.
        std::filesystem::remove(fsPath(configPath));
        writeConfig(configPath, "http://10.9.8.7:8888/");
        openWindow();
        dialogs.warned.clear();
        c.prepare(*this);
        control<QPushButton>("startButton")->click();
        EXPECT_FALSE(run().isRunning());
        ASSERT_EQ(dialogs.warned.size(), 1) << dialogs.warned.join("\n").toStdString();
        EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr(c.warning));
        if (std::string(c.what) == "no password for a row without its own") {
            EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr("列表第 1 行的终端 " + terminal.ip() + " (甲)"));
        }
    }
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_TRUE(reports().empty());
}

// With 核对回调到达 the column fills as callbacks come, and the report gets an arrival row per terminal.
TEST_F(SiteWindowPartsTest, ArrivalCheckFillsTheColumnAndTheReport)
{
    const std::uint16_t port = testsupport::unusedLoopbackPort();
    writeConfig(configPath, "http://127.0.0.1:" + std::to_string(port) + "/");
    openWindow();
    std::unique_ptr<testsupport::HeartbeatTerminal> calling;
    for (int attempt = 0; !calling && attempt < 20; ++attempt) {
        try {
            calling = std::make_unique<testsupport::HeartbeatTerminal>(testsupport::nextLoopbackAddress(), 8090);
        } catch (const std::exception&) {
        }
    }
    ASSERT_TRUE(calling);
    LoopbackTerminal silent;
    // Its answer to the heartbeat confirms nothing, yet it calls.
    std::unique_ptr<testsupport::HeartbeatTerminal> unsure;
    for (int attempt = 0; !unsure && attempt < 20; ++attempt) {
        try {
            unsure = std::make_unique<testsupport::HeartbeatTerminal>(testsupport::nextLoopbackAddress(), 8090,
                                                                      testsupport::httpAnswer("not json"));
        } catch (const std::exception&) {
        }
    }
    ASSERT_TRUE(unsure);
    importList({calling->address() + ",甲", silent.ip() + ",乙", unsure->address() + ",丙"});
    for (QCheckBox* box : window->settingsPanel()->findChildren<QCheckBox*>())
        if (box->objectName().startsWith("send")) box->setChecked(box->objectName() == "sendHeartbeat");
    window->settingsPanel()->findChild<QSpinBox*>()->setValue(1);  // the heartbeat interval
    control<QCheckBox>("verifyCheck")->setChecked(true);
    control<QSpinBox>("verifySecondsSpin")->setValue(3);
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(dialogs.warned.isEmpty()) << dialogs.warned.join("\n").toStdString();

    const QString arrival = model().data(model().index(0, TerminalListModel::ArrivalColumn)).toString();
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d /").match(arrival).hasMatch()) << arrival.toStdString();
    // The column says what the report says, its tooltip the report's message.
    EXPECT_EQ(model().data(model().index(1, TerminalListModel::ArrivalColumn)).toString(), QStringLiteral("未到达"));
    EXPECT_EQ(model().data(model().index(1, TerminalListModel::ArrivalColumn), Qt::ToolTipRole).toString().toStdString(),
              fleet::causeMessage(fleet::Cause::NoCallback, fleet::Language::Chinese, "等待了 3 秒"));
    EXPECT_EQ(model().stateOf(0), State::Ok);
    EXPECT_EQ(model().stateOf(1), State::Failed);
    const auto rows = reportRows(run().lastReportPath().toStdString());
    EXPECT_EQ(rows.at(calling->address() + " arrival").first, "ok");
    // An arrival that came is an arrival in both, whatever the heartbeat's verdict.
    EXPECT_EQ(rows.at(unsure->address() + " heartbeat").first, "unconfirmed");
    EXPECT_EQ(rows.at(unsure->address() + " arrival").first, "ok");
    const QString unsureArrival = model().data(model().index(2, TerminalListModel::ArrivalColumn)).toString();
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d /").match(unsureArrival).hasMatch()) << unsureArrival.toStdString();
    EXPECT_EQ(rows.at(silent.ip() + " arrival"),
              std::make_pair(std::string("failed"),
                             fleet::causeMessage(fleet::Cause::NoCallback, fleet::Language::Chinese, "等待了 3 秒")));
}

TEST_F(SiteWindowPartsTest, DetailsShowEveryRowWithTheAnswerEscapedAndCopy)
{
    LoopbackTerminal odd("{\"success\":true,\"msg\":\"\x1b[31mred\"}");
    importList({odd.ip() + ",甲"});
    ASSERT_TRUE(runToEnd());
    auto* table = control<QTableView>("terminalTable");
    DetailsPane* details = window->detailsPane();
    EXPECT_FALSE(details->isVisibleTo(window.get()));
    emit table->activated(table->model()->index(0, 0));
    EXPECT_TRUE(details->isVisibleTo(window.get()));
    EXPECT_EQ(details->objectName(), "detailsPane");

    auto* rows = details->findChild<QTableWidget*>("detailsTable");
    ASSERT_EQ(rows->rowCount(), 7);
    // A raw control character is no JSON: the answer says nothing sure.
    EXPECT_EQ(rows->item(0, 1)->text(), QStringLiteral("未确认"));
    const QString answer = rows->item(0, 3)->text();
    EXPECT_THAT(answer.toStdString(), HasSubstr("\\x1B[31mred"));
    EXPECT_FALSE(answer.contains(QChar(0x1b)));

    rows->selectAll();
    const QList<QAction*> actions = rows->actions();
    const auto copy = std::find_if(actions.begin(), actions.end(),
                                   [](QAction* a) { return a->shortcut() == QKeySequence(QKeySequence::Copy); });
    ASSERT_NE(copy, actions.end()) << "Ctrl+C copies nothing";
    (*copy)->trigger();
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0].split('\t').size(), 6);
    EXPECT_EQ(lines[0].split('\t')[3], answer);
}

// A terminal's answer and reason over several lines show as lines, never as
// a literal \n; a row grows with them, so far; a copied row stays one line.
TEST_F(SiteWindowPartsTest, DetailsShowLinesAsLines)
{
    LoopbackTerminal refusing("{\r\n  \"success\": false,\r\n  \"msg\": \"密码错误\\n请重新输入\"\r\n}");
    importList({refusing.ip() + ",甲"});
    ASSERT_TRUE(runToEnd());
    auto* table = control<QTableView>("terminalTable");
    emit table->activated(table->model()->index(0, 0));
    auto* rows = window->detailsPane()->findChild<QTableWidget*>("detailsTable");
    ASSERT_EQ(rows->rowCount(), 7);
    EXPECT_EQ(rows->item(0, 1)->text(), QStringLiteral("拒绝"));
    const QString message = rows->item(0, 2)->text();
    const QString answer = rows->item(0, 3)->text();
    // The terminal's reason first, then what to check: a narrow column still shows it.
    EXPECT_TRUE(message.startsWith(QStringLiteral("终端拒绝了设置（密码错误\n请重新输入） - 检查"))) << message.toStdString();
    EXPECT_EQ(answer, QStringLiteral("{\n  \"success\": false,\n  \"msg\": \"密码错误\\n请重新输入\"\n}"));
    EXPECT_FALSE(message.contains(QStringLiteral("\\n")));
    EXPECT_GT(rows->rowHeight(0), rows->fontMetrics().lineSpacing() * 3) << "the row shows the answer's lines";

    rows->selectRow(0);
    const QList<QAction*> actions = rows->actions();
    const auto copy = std::find_if(actions.begin(), actions.end(),
                                   [](QAction* a) { return a->shortcut() == QKeySequence(QKeySequence::Copy); });
    ASSERT_NE(copy, actions.end());
    (*copy)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 0);
}

// The result column comes last and takes what the others leave; at the
// window's first size the settings (which cannot change during a run) fold
// away at the start so that it shows the terminal's reason. A wide window
// keeps them.
TEST_F(SiteWindowPartsTest, TheResultColumnShowsTheTerminalsReason)
{
    LoopbackTerminal taking;
    LoopbackTerminal refusing("{\"success\":false,\"msg\":\"密码错误\"}");
    importList({taking.ip() + ",一号门", refusing.ip() + ",二号门"});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* table = control<QTableView>("terminalTable");
    QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(header->visualIndex(TerminalListModel::ResultColumn), TerminalListModel::ColumnCount - 1);
    EXPECT_TRUE(table->isColumnHidden(TerminalListModel::ArrivalColumn)) << "no run checked arrivals";

    const struct {
        QSize size;
        bool settingsStay;
    } cases[] = {{{1000, 700}, false}, {{1900, 800}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        window->resize(c.size);
        window->setSettingsShown(true);
        QCoreApplication::processEvents();
        click("startButton");
        // Why they went and how to have them back, while the run goes; said of
        // the run, it goes when the run has ended.
        EXPECT_EQ(window->statusBar()->currentMessage().contains(QStringLiteral("Ctrl+T")), !c.settingsStay)
            << window->statusBar()->currentMessage().toStdString();
        ASSERT_TRUE(waitForRunEnd());
        QCoreApplication::processEvents();
        EXPECT_EQ(window->settingsShown(), c.settingsStay);
        EXPECT_FALSE(window->statusBar()->currentMessage().contains(QStringLiteral("Ctrl+T")))
            << window->statusBar()->currentMessage().toStdString();
        // The count and the reason fit; what to check may be cut, the tooltip has it.
        const QString shown = QStringLiteral("0/7 · 终端拒绝了设置（密码错误）");
        EXPECT_TRUE(model().data(model().index(1, TerminalListModel::ResultColumn)).toString().startsWith(shown));
        EXPECT_GE(table->columnWidth(TerminalListModel::ResultColumn), table->fontMetrics().horizontalAdvance(shown));
        EXPECT_LE(header->sectionViewportPosition(TerminalListModel::ResultColumn) +
                      table->fontMetrics().horizontalAdvance(shown),
                  table->viewport()->width())
            << "the reason is in view without scrolling";
        // The long count and progress lines of a finished run (filtered, too)
        // never widen the window, nor keep the settings from coming back.
        control<QLineEdit>("filterEdit")->setText(QStringLiteral("127."));
        window->setSettingsShown(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), c.size);
        EXPECT_TRUE(window->settingsShown());
    }
}

// Open details follow the current row, and its answers as a retry changes
// them, without being closed and opened again; they close with the list.
TEST_F(SiteWindowPartsTest, DetailsFollowTheRowThroughARetry)
{
    LoopbackTerminal taking;
    auto refusing = std::make_unique<LoopbackTerminal>("{\"success\":false,\"msg\":\"密码错误\"}");
    const std::string ip = refusing->ip();
    importList({ip + ",一号门", taking.ip() + ",二号门"});
    ASSERT_TRUE(runToEnd());
    auto* table = control<QTableView>("terminalTable");
    DetailsPane* details = window->detailsPane();
    auto* rows = details->findChild<QTableWidget*>("detailsTable");
    auto* who = details->findChild<QLabel*>("detailsTerminalLabel");
    emit table->activated(table->model()->index(0, 0));
    ASSERT_EQ(rows->rowCount(), 7);
    EXPECT_EQ(rows->item(1, 1)->text(), QStringLiteral("拒绝"));

    // The terminal now takes the settings: the retry's answers show at once.
    refusing.reset();
    FakeTerminal::Options options;
    options.address = ip;
    options.port = 8090;
    options.everyConnection = true;
    FakeTerminal fixed({FakeTerminal::send(testsupport::httpAnswer("{\"success\":true}"))}, options);
    ASSERT_TRUE(runToEnd("retryButton"));
    EXPECT_FALSE(details->isHidden());
    ASSERT_EQ(rows->rowCount(), 7);
    for (int row = 0; row < rows->rowCount(); ++row) EXPECT_EQ(rows->item(row, 1)->text(), QStringLiteral("成功")) << row;
    EXPECT_EQ(who->text(), QString::fromStdString(ip + " (一号门)"));

    // Another current row, a removed one, no list.
    table->setCurrentIndex(table->model()->index(1, 0));
    EXPECT_EQ(who->text(), QString::fromStdString(taking.ip() + " (二号门)"));
    click("removeButton");
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_FALSE(details->isHidden());
    EXPECT_EQ(who->text(), QString::fromStdString(ip + " (一号门)"));
    model().setTerminals({});
    EXPECT_TRUE(details->isHidden());
}

// Closing during a run asks, then stops as Stop does and closes once the
// run has ended; closing again while it stops stops at once, as a second
// Stop, and hides the window without waiting for the run to end.
TEST_F(SiteWindowPartsTest, ClosingDuringARunAsksThenStopsAsStopDoesAndKeepsTheReport)
{
    for (const bool closedTwice : {false, true}) {
        SCOPED_TRACE(closedTwice ? "closed twice" : "closed once");
        LoopbackTerminal slow(FakeTerminal::Script{FakeTerminal::pause(1500ms),
                                                   FakeTerminal::send(testsupport::httpAnswer("{\"success\":true}"))});
        for (const std::string& report : reports()) std::filesystem::remove(fsPath(report));
        ASSERT_TRUE(settings::saveSiteSettings(configPath, {std::string(), {}, {}}));  // no list to reopen
        openWindow();
        importList({slow.ip() + ",甲"});
        window->show();
        click("startButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.connections() > 0; }, 10000));

        dialogs.asked.clear();
        dialogs.nextChoice = SiteDialogs::Choice::No;
        EXPECT_FALSE(window->close());
        EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("正在发送，确定停止并退出？")});
        EXPECT_TRUE(run().isRunning());

        dialogs.nextChoice = SiteDialogs::Choice::Yes;
        EXPECT_FALSE(window->close()) << "the window closes once the run has stopped";
        EXPECT_TRUE(window->isVisible());
        if (closedTwice) {
            // Out of sight at once; the report is closed on the run's thread,
            // and the window goes when the run has ended.
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(window->close());
            EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the window waited for the run";
            EXPECT_FALSE(window->isVisible());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() && !run().isRunning(); }, 10000));
        EXPECT_EQ(dialogs.asked.size(), 2) << "asked again: " << dialogs.asked.join(" | ").toStdString();

        const std::vector<std::string> written = reports();
        ASSERT_EQ(written.size(), 1u) << "the report was not closed";
        const auto rows = reportRows(written[0]);
        EXPECT_EQ(rows.size(), 7u);
        if (closedTwice) {
            EXPECT_EQ(rows.at(slow.ip() + " heartbeat").second, fleet::causeMessage(fleet::Cause::StoppedUnderWay, fleet::Language::Chinese));
        } else {
            EXPECT_EQ(rows.at(slow.ip() + " heartbeat").first, "ok") << "the request under way did not finish";
            EXPECT_EQ(rows.at(slow.ip() + " task").first, "skipped");
        }
    }
}

TEST_F(SiteWindowPartsTest, SizeAndListFileAreKeptInTheSiteSection)
{
    // A Chinese list name in the fixture's Chinese folder, as on an installer's Chinese Windows.
    const std::string list = writeFile(folder, "工地/一号楼.csv", "ip,name\n127.0.0.9,甲\n");
    ASSERT_TRUE(settings::saveSiteSettings(configPath, {list, 1200, 800}));
    openWindow();
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_TRUE(samePath(window->listPanel()->listPath(), QString::fromStdString(list)));
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_THAT(window->windowTitle().toStdString(), HasSubstr("一号楼.csv"));

    window->resize(900, 650);
    window->show();
    ASSERT_TRUE(window->close());
    const settings::SiteSettings kept = settings::loadSiteSettings(configPath);
    EXPECT_EQ(kept.width, 900);
    EXPECT_EQ(kept.height, 650);
    EXPECT_EQ(fsPath(kept.listFile.value_or("")), fsPath(list));

    // A list file that is gone is not reopened; the main window's values stay.
    ASSERT_TRUE(std::filesystem::remove(fsPath(list)));
    openWindow();
    EXPECT_TRUE(window->listPanel()->listPath().isEmpty());
    EXPECT_EQ(control<QLineEdit>("heartEdit")->text(), QStringLiteral("http://10.9.8.7:8888/heartEdit"));
}

TEST_F(SiteWindowPartsTest, ANewListFileIsKeptAtOnce)
{
    importList({"127.0.0.9,甲"});
    EXPECT_EQ(fsPath(settings::loadSiteSettings(configPath).listFile.value_or("")), folder.path("terminals.csv"));
}

TEST_F(SiteWindowPartsTest, ScanButtonOpensTheScan)
{
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<ScanDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->reject();
        }
    });
    click("scanButton");
    EXPECT_TRUE(shown);
    EXPECT_EQ(model().rowCount(), 0);
}

TEST(ReportLocationTest, ReportsGoBesideTheProgramOrElseBesideTheConfig)
{
    testsupport::TestFolder folder;
    const std::filesystem::path bin = folder.path() / fsPath("工具");
    const std::filesystem::path cfg = folder.path() / fsPath("配置");
    const QString program = qtPath(bin);
    const QString config = qtPath(cfg / "config.ini");
    // Chosen, not made: the first report makes it.
    EXPECT_PRED2(samePath, reportsFolder(program, config), qtPath(bin / "reports"));
    EXPECT_FALSE(std::filesystem::exists(bin));
    // A program folder that cannot hold a folder (here a file) gives way to config.ini's.
    const QString notAFolder = QString::fromStdString(writeFile(folder, "file", "x"));
    EXPECT_PRED2(samePath, reportsFolder(notAFolder, config), qtPath(cfg / "reports"));
    EXPECT_FALSE(std::filesystem::exists(cfg));
}

TEST(ReportLocationTest, ANameTakenInTheSameSecondGetsANumber)
{
    testsupport::TestFolder folder;
    const QString dir = qtPath(folder.path());
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 1));
    const QString first = newReportPath(dir, at);
    EXPECT_TRUE(first.endsWith(QStringLiteral("报告-20260307-090501.csv"))) << first.toStdString();
    testsupport::writeBytes(fsPath(first + ".partial"), "");
    const QString second = newReportPath(dir, at);
    EXPECT_TRUE(second.endsWith(QStringLiteral("报告-20260307-090501-2.csv"))) << second.toStdString();
}

}  // namespace
}  // namespace sitetest
