// The terminal list panel by its controls: import, paste, address ranges,
// removal, saving, the modified flag and the question before it is lost.

#include "testsupport/Wine.h"
#include "AddRangeDialog.h"
#include "SiteTestSupport.h"
#include "SiteWindow.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "testsupport/TestFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "fleet/TerminalList.h"

namespace {

const std::string kGbkList = "ip,name\r\n127.0.0.2,\xB4\xF3\xCC\xFC\r\n";  // 大厅 in GBK
const std::string kUtf8List = "\xEF\xBB\xBFname,ip,password\r\n东门,127.0.0.3,pw\r\n西门,127.0.0.4,\r\n";

class TerminalListPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    template <typename T = QPushButton>
    T* control(const char* name)
    {
        T* found = window.findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    void click(const char* name) { QTest::mouseClick(control(name), Qt::LeftButton); }
    QStringList ips() const
    {
        QStringList texts;
        for (const fleet::Terminal& t : panel.model()->terminals()) texts << QString::fromStdString(t.ip);
        return texts;
    }
    QString path(const std::string& name) const { return QString::fromStdString((folder / name).string()); }
    // Read through Qt: a std::string path would be taken in the ANSI code page on Windows.
    static std::string bytesOf(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    }
    QString importFile(const std::string& name, const std::string& bytes)
    {
        const QString file = QString::fromStdString(folder.write(name, bytes));
        dialogs.openPaths.push_back(file);
        click("importButton");
        return file;
    }

    testsupport::TestFolder folder;
    RecordingSiteDialogs dialogs;
    // A config.ini of the test's own: the window keeps its list file there.
    SiteWindow window{folder.path("config.ini").string(), settings::makePlatformProtector(), &dialogs};
    TerminalListPanel& panel = *window.listPanel();
};

TEST_F(TerminalListPanelTest, ControlsAreNamedByTheirText)
{
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {{"openListButton", "打开列表…"}, {"importButton", "导入列表…"}, {"pasteButton", "粘贴"},
                   {"addRangeButton", "添加地址段…"}, {"scanButton", "扫描网段…"},  {"removeButton", "删除所选"},
                   {"saveListButton", "保存列表"},     {"saveListAsButton", "另存为…"}};
    for (const auto& b : buttons) {
        QPushButton* button = control(b.name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), b.text);
        EXPECT_EQ(button->accessibleName(), b.text);
    }
    EXPECT_TRUE(control<QTableView>("terminalTable"));
    EXPECT_TRUE(control<QLineEdit>("filterEdit"));
    EXPECT_EQ(control<QLabel>("countLabel")->text(), "共 0 台");
    QSignalSpy scan(&panel, &TerminalListPanel::scanRequested);
    // The window answers with the scan dialog, closed here at once.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    click("scanButton");
    EXPECT_EQ(scan.count(), 1);
    EXPECT_EQ(window.windowTitle(), "回调地址批量设置工具");
}

// An import reads a file into the list and leaves it unsaved, without a
// file; into a list with terminals it asks whether to replace or add. GBK
// and UTF-8 files read alike.
TEST_F(TerminalListPanelTest, ImportLeavesTheListUnsavedAndAsksReplaceOrAdd)
{
    importFile("site.csv", kGbkList);
    EXPECT_TRUE(panel.listPath().isEmpty());
    EXPECT_TRUE(panel.isModified());
    EXPECT_EQ(window.windowTitle(), "回调地址批量设置工具 - 未保存的列表（导入自 site.csv）*");
    EXPECT_EQ(panel.model()->terminals()[0].name, "大厅");
    EXPECT_TRUE(dialogs.asked.isEmpty());  // an empty list is simply filled

    const QString question = "列表中已有 1 台终端。导入的 more.csv 要替换当前列表，还是添加到列表？ [替换当前列表/添加到列表/取消]";
    dialogs.nextButton = -1;  // closed: nothing changes
    importFile("more.csv", kUtf8List);
    EXPECT_EQ(dialogs.asked, QStringList{question});
    EXPECT_EQ(ips(), QStringList{"127.0.0.2"});

    dialogs.nextButton = 1;  // 添加到列表
    importFile("more.csv", kUtf8List);
    EXPECT_EQ(ips(), QStringList({"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_EQ(panel.model()->terminals()[1].password, "pw");
    EXPECT_FALSE(panel.model()->terminals()[2].password);
    EXPECT_EQ(control<QLabel>("countLabel")->text(), "共 3 台");

    // Replacing asks to save the list first; No discards it.
    dialogs.asked.clear();
    dialogs.nextButton = 0;
    dialogs.nextChoice = SiteDialogs::Choice::No;
    importFile("other.csv", "IP,名称\n127.0.0.9,西门\n");
    EXPECT_EQ(dialogs.asked, QStringList({"列表中已有 3 台终端。导入的 other.csv 要替换当前列表，还是添加到列表？ "
                                          "[替换当前列表/添加到列表/取消]",
                                          "列表已修改，是否保存？"}));
    EXPECT_EQ(ips(), QStringList{"127.0.0.9"});
    EXPECT_EQ(window.windowTitle(), "回调地址批量设置工具 - 未保存的列表（导入自 other.csv）*");
    EXPECT_TRUE(dialogs.warned.isEmpty()) << dialogs.warned.join("\n").toStdString();
}

// Adding a file skips the addresses listed already and says how many rows
// it added and skipped; only a row that cannot be read refuses the file.
TEST_F(TerminalListPanelTest, ImportAddsTheNewRowsAndNamesTheSkippedAndTheUnreadable)
{
    importFile("site.csv", kGbkList);
    dialogs.nextButton = 1;
    importFile("more.csv", "ip,name\n127.0.0.5,a\n127.0.0.02,b\n127.0.0.6,c\n127.0.0.5,d\n");
    EXPECT_EQ(ips(), QStringList({"127.0.0.2", "127.0.0.5", "127.0.0.6"}));
    EXPECT_EQ(dialogs.informed, QStringList{"已添加 2 台终端；跳过 1 行（地址已在列表中）：第 3 行；"
                                            "跳过 1 行（与前面的行地址相同）：第 5 行。"});
    const struct {
        const char* name;
        std::string bytes;
        QString warning;
    } cases[] = {
        {"BadAddress", "ip\n127.0.0.7\n127.0.0.256\n", "无法导入 bad.csv：第 3 行：“127.0.0.256”不是有效的 IP 地址，请改正"},
        {"NoAddressColumn", "序号,名称,密码\n1,a,b\n",
         "无法导入 bad.csv：第 1 行：标题行中没有地址列（ip、IP、IP地址、地址或设备IP），找到的列为：序号、名称、密码"},
        {"TwoPasswords", "ip,password\n127.0.0.7,a\n127.0.0.7,b\n",
         "无法导入 bad.csv：第 3 行：127.0.0.7 在第 2 行和第 3 行的密码不同，请只保留一行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.warned.clear();
        importFile("bad.csv", c.bytes);
        EXPECT_EQ(dialogs.warned, QStringList{c.warning});
        EXPECT_EQ(ips(), QStringList({"127.0.0.2", "127.0.0.5", "127.0.0.6"}));
    }
}

// The installer's own spreadsheet: read with its Chinese headers, edited,
// and on closing with 是 saved where he chooses; his file is never written,
// and the saved list keeps its 序号 and 备注 columns in their place.
TEST_F(TerminalListPanelTest, AnImportedFileIsNeverWrittenAndASaveKeepsItsColumns)
{
    // 序号,IP,名称,密码,备注 / 1,127.0.0.21,大厅,pw1,新装 / 2,127.0.0.22,东门,pw2, in GBK
    const std::string gbk = "\xD0\xF2\xBA\xC5,IP,\xC3\xFB\xB3\xC6,\xC3\xDC\xC2\xEB,\xB1\xB8\xD7\xA2\r\n"
                            "1,127.0.0.21,\xB4\xF3\xCC\xFC,pw1,\xD0\xC2\xD7\xB0\r\n"
                            "2,127.0.0.22,\xB6\xAB\xC3\xC5,pw2,\r\n";
    const QString original = importFile("A栋终端-中文表头.csv", gbk);
    ASSERT_EQ(ips(), QStringList({"127.0.0.21", "127.0.0.22"}));
    EXPECT_EQ(panel.model()->terminals()[0].name, "大厅");
    EXPECT_EQ(panel.model()->terminals()[1].password, "pw2");
    panel.model()->setData(panel.model()->index(1, TerminalListModel::NameColumn), "东门岗亭");

    dialogs.nextChoice = SiteDialogs::Choice::Yes;
    dialogs.savePaths.push_back(path("A栋-已改.csv"));
    EXPECT_TRUE(window.close());
    EXPECT_EQ(dialogs.asked, QStringList{"列表已修改，是否保存？"});
    EXPECT_EQ(dialogs.saved, QStringList{"保存列表 " + QDir::fromNativeSeparators(path("A栋终端-中文表头-副本.csv"))});
    EXPECT_EQ(bytesOf(original), gbk);
    EXPECT_EQ(bytesOf(path("A栋-已改.csv")),
              "\xEF\xBB\xBF序号,IP,名称,密码,备注\r\n1,127.0.0.21,大厅,pw1,新装\r\n2,127.0.0.22,东门岗亭,pw2,\r\n");
    EXPECT_EQ(panel.listPath(), path("A栋-已改.csv"));
}

TEST_F(TerminalListPanelTest, PasteFromButtonAndCtrlV)
{
    QApplication::clipboard()->setText("127.0.0.2\t大厅\tpw\r\n127.0.0.3\t\t\r\n");
    click("pasteButton");
    QApplication::clipboard()->setText("127.0.0.4,东门\n");
    auto* table = control<QTableView>("terminalTable");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ips(), QStringList({"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_EQ(panel.model()->terminals()[0].password, "pw");
    EXPECT_EQ(panel.model()->terminals()[2].name, "东门");
    EXPECT_TRUE(panel.isModified());

    // The same rows again are skipped, and said so.
    click("pasteButton");
    EXPECT_EQ(dialogs.informed, QStringList{"已添加 0 台终端；跳过 1 行（地址已在列表中）：第 1 行。"});
    EXPECT_EQ(panel.model()->rowCount(), 3);
    QApplication::clipboard()->setText(" \n");
    click("pasteButton");
    EXPECT_EQ(dialogs.informed.size(), 2);
}

TEST_F(TerminalListPanelTest, RangeDialogCountsBeforeAdding)
{
    AddRangeDialog dialog;
    auto* edit = dialog.findChild<QPlainTextEdit*>("rangeEdit");
    auto* count = dialog.findChild<QLabel*>("rangeCountLabel");
    QPushButton* add = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const struct {
        QString text;
        QString count;  // or, with no address, the problem, in Chinese
        std::size_t addresses;
    } cases[] = {
        {"", "共 0 个地址", 0},
        {"192.168.1.20-60\n\n192.168.1.0/30\n192.168.1.21", "共 43 个地址", 43},
        {"10.0.0.0/16", "地址段共 65534 个地址，一次最多添加 4096 个，请分几次添加", 0},
        {"8.8.8.8", "“8.8.8.8” 不在内网地址范围内", 0},
        {"192.168.1.300", "“192.168.1.300”：IP 地址无效", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        edit->setPlainText(c.text);
        EXPECT_TRUE(count->text().startsWith(c.count)) << count->text().toStdString();
        EXPECT_EQ(dialog.addresses().size(), c.addresses);
        EXPECT_EQ(add->isEnabled(), c.addresses > 0);
    }
}

TEST_F(TerminalListPanelTest, RangeAddedThroughTheDialog)
{
    QApplication::clipboard()->setText("192.168.1.21\n");
    click("pasteButton");
    // What the user does each time the dialog shows, in turn.
    std::deque<std::function<void(AddRangeDialog*)>> steps;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<AddRangeDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || steps.empty()) return;
        const auto step = steps.front();
        steps.pop_front();
        step(dialog);
    });
    user.start();
    const auto type = [](const QString& text) {
        return [text](AddRangeDialog* dialog) {
            dialog->findChild<QPlainTextEdit*>("rangeEdit")->setPlainText(text);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        };
    };
    // An address listed already is skipped, and said so.
    steps.push_back(type("192.168.1.20-22"));
    click("addRangeButton");
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(dialogs.warned.isEmpty());
    EXPECT_EQ(dialogs.informed, QStringList{"已添加 2 台终端；跳过 1 个已在列表中的地址。"});
    EXPECT_EQ(ips(), QStringList({"192.168.1.21", "192.168.1.20", "192.168.1.22"}));
}

TEST_F(TerminalListPanelTest, DeleteRemovesTheSelectedRows)
{
    QApplication::clipboard()->setText("127.0.0.2\n127.0.0.3\n127.0.0.4\n127.0.0.5\n");
    click("pasteButton");
    auto* table = control<QTableView>("terminalTable");
    table->selectRow(1);
    table->selectionModel()->select(table->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(ips(), QStringList({"127.0.0.2", "127.0.0.4"}));
    table->selectRow(0);
    click("removeButton");
    EXPECT_EQ(ips(), QStringList({"127.0.0.4"}));
}

// What is saved is what the command line reads; a marked cell stops it.
TEST_F(TerminalListPanelTest, SaveWritesAListTheReaderReadsBack)
{
    // As a spreadsheet copies a cell with a quote in it.
    QApplication::clipboard()->setText("127.0.0.2\t大厅, 一楼\t\" p\"\"w \"\n127.0.0.3\n");
    click("pasteButton");
    panel.model()->setData(panel.model()->index(1, TerminalListModel::IpColumn), "127.0.0.300");
    click("saveListButton");
    EXPECT_EQ(dialogs.warned.size(), 1);
    EXPECT_TRUE(dialogs.saved.isEmpty());

    panel.model()->setData(panel.model()->index(1, TerminalListModel::IpColumn), "127.0.0.3");
    dialogs.savePaths.push_back(path("saved.csv"));
    click("saveListButton");
    EXPECT_EQ(dialogs.saved, QStringList{"保存列表 终端列表.csv"});
    EXPECT_FALSE(panel.isModified());
    EXPECT_EQ(panel.listPath(), path("saved.csv"));
    EXPECT_EQ(window.windowTitle(), "回调地址批量设置工具 - saved.csv");

    const fleet::TerminalList read = fleet::readTerminalFile((folder / "saved.csv").string());
    ASSERT_FALSE(read.error) << read.error->message;
    ASSERT_EQ(read.terminals.size(), 2u);
    EXPECT_EQ(read.terminals[0].name, "大厅, 一楼");
    EXPECT_EQ(read.terminals[0].password, " p\"w ");
    EXPECT_FALSE(read.terminals[1].password);
}

TEST_F(TerminalListPanelTest, MaybeSaveAnswers)
{
    EXPECT_TRUE(panel.maybeSave());  // nothing changed: nothing asked
    EXPECT_TRUE(dialogs.asked.isEmpty());
    const QString file = QString::fromStdString(folder.write("site.csv", kGbkList));
    ASSERT_TRUE(panel.openList(file));
    EXPECT_EQ(window.windowTitle(), "回调地址批量设置工具 - site.csv");
    QApplication::clipboard()->setText("127.0.0.9\n");
    click("pasteButton");

    dialogs.nextChoice = SiteDialogs::Choice::Cancel;
    EXPECT_FALSE(panel.maybeSave());
    EXPECT_EQ(dialogs.asked, QStringList{"列表已修改，是否保存？"});
    EXPECT_FALSE(window.close());  // the window asks the same
    dialogs.nextChoice = SiteDialogs::Choice::No;
    EXPECT_TRUE(panel.maybeSave());
    EXPECT_TRUE(panel.isModified());
    EXPECT_EQ(fleet::readTerminalFile(file.toStdString()).terminals.size(), 1u);  // discarded, not written

    // Yes saves into the list's own file (one it opened) without asking where.
    dialogs.nextChoice = SiteDialogs::Choice::Yes;
    EXPECT_TRUE(panel.maybeSave());
    EXPECT_TRUE(dialogs.saved.isEmpty());
    EXPECT_FALSE(panel.isModified());
    EXPECT_EQ(fleet::readTerminalFile(file.toStdString()).terminals.size(), 2u);
    EXPECT_EQ(window.statusBar()->currentMessage(), "列表已保存到 " + QDir::toNativeSeparators(file));

    // Opening another list asks first and keeps the list when cancelled.
    QApplication::clipboard()->setText("127.0.0.10\n");
    click("pasteButton");
    dialogs.nextChoice = SiteDialogs::Choice::Cancel;
    EXPECT_FALSE(panel.openList(QString::fromStdString(folder.write("other.csv", kUtf8List))));
    EXPECT_EQ(panel.model()->rowCount(), 3);
    dialogs.nextChoice = SiteDialogs::Choice::No;
    EXPECT_TRUE(panel.openList(path("other.csv")));
    EXPECT_EQ(ips(), QStringList({"127.0.0.3", "127.0.0.4"}));
    EXPECT_FALSE(panel.isModified());
}

// Ctrl+O opens, Ctrl+I imports, Ctrl+S saves; each picker opens in the
// folder of the last file chosen.
TEST_F(TerminalListPanelTest, ShortcutsAndTheLastFolder)
{
    // A button's shortcut clicks it after its pressed look has shown.
    const auto pressAndWait = [](QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(to, key, modifiers);
        QTest::qWait(250);
    };
    for (const char* sub : {"甲", "乙"}) std::filesystem::create_directory(folder.path(sub));
    const QString first = QString::fromStdString(folder.write("甲/site.csv", kGbkList));
    dialogs.openPaths.push_back(first);
    // Keys go to the widget with the focus, as a user's do.
    auto* table = control<QTableView>("terminalTable");
    table->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
    pressAndWait(table, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(panel.listPath(), first);
    QApplication::clipboard()->setText("127.0.0.9\n");
    click("pasteButton");
    pressAndWait(table, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(panel.isModified());
    EXPECT_EQ(fleet::readTerminalFile(first.toStdString()).terminals.size(), 2u);

    dialogs.openPaths.push_back(QString::fromStdString(folder.write("乙/more.csv", kUtf8List)));
    dialogs.nextButton = 1;
    pressAndWait(table, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(panel.model()->rowCount(), 4);
    EXPECT_EQ(dialogs.opened, QStringList({"打开列表", "导入列表"}));
    EXPECT_EQ(dialogs.openedIn.at(1), QFileInfo(first).absolutePath());
    dialogs.savePaths.push_back(path("乙/saved.csv"));
    pressAndWait(table, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs.saved, QStringList{"保存列表 " + path("甲/site.csv")});
    EXPECT_EQ(dialogs.lastFolder(), QFileInfo(path("乙/saved.csv")).absolutePath());
}

// The empty list says what to do first; the count says what a filter leaves.
TEST_F(TerminalListPanelTest, EmptyHintAndFilteredCount)
{
    auto* hint = control<QLabel>("emptyListHint");
    EXPECT_TRUE(hint->isVisible());
    for (const char* what : {"导入列表…（Ctrl+I）", "粘贴（在列表中按 Ctrl+V）", "添加地址段…（Ctrl+N）", "扫描网段…（Ctrl+E）"})
        EXPECT_TRUE(hint->text().contains(QString::fromUtf8(what))) << what;
    QApplication::clipboard()->setText("127.0.0.2,大厅\n127.0.0.3,东门\n127.0.0.4,大厅二\n");
    click("pasteButton");
    EXPECT_FALSE(hint->isVisible());
    control<QLineEdit>("filterEdit")->setText("大厅");
    EXPECT_EQ(control<QLabel>("countLabel")->text(), "共 3 台 · 筛选后显示 2 台");
    control<QLineEdit>("filterEdit")->clear();
    EXPECT_EQ(control<QLabel>("countLabel")->text(), "共 3 台");
    panel.model()->removeTerminalRows({0, 1, 2});
    EXPECT_TRUE(hint->isVisible());
}

// The password is typed masked; the address editor marks wrong text before
// the cell is left.
TEST_F(TerminalListPanelTest, CellEditors)
{
    QApplication::clipboard()->setText("127.0.0.2\n127.0.0.3\n");
    click("pasteButton");
    auto* table = control<QTableView>("terminalTable");
    table->edit(table->model()->index(0, TerminalListModel::PasswordColumn));
    auto* password = table->findChild<QLineEdit*>("passwordEditor");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClick(password, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    table->edit(table->model()->index(1, TerminalListModel::IpColumn));
    auto* ip = table->findChild<QLineEdit*>("ipEditor");
    ASSERT_TRUE(ip);
    const QColor plain = ip->palette().color(QPalette::Base);
    ip->clear();
    QTest::keyClicks(ip, "127.0.0.02");
    EXPECT_EQ(ip->toolTip(), "127.0.0.2 已在列表第 1 行");
    EXPECT_NE(ip->palette().color(QPalette::Base), plain);
    QTest::keyClick(ip, Qt::Key_Backspace);
    QTest::keyClicks(ip, "4");
    EXPECT_TRUE(ip->toolTip().isEmpty());
    EXPECT_EQ(ip->palette().color(QPalette::Base), plain);
}

// Enter or a double-click that edits nothing names the model's row, also
// in a sorted table.
TEST_F(TerminalListPanelTest, ActivatedRowIsTheModelsRow)
{
    QApplication::clipboard()->setText("127.0.0.2\n127.0.0.3\n127.0.0.4\n");
    click("pasteButton");
    auto* table = control<QTableView>("terminalTable");
    table->sortByColumn(TerminalListModel::IpColumn, Qt::DescendingOrder);
    QSignalSpy activated(&panel, &TerminalListPanel::terminalActivated);
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, TerminalListModel::StateColumn));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
}

TEST_F(TerminalListPanelTest, RunningLocksTheList)
{
    QApplication::clipboard()->setText("127.0.0.2\n");
    click("pasteButton");
    panel.setRunning(true);
    for (const char* name : {"openListButton", "importButton", "pasteButton", "addRangeButton", "scanButton", "removeButton",
                             "saveListButton", "saveListAsButton"})
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    auto* table = control<QTableView>("terminalTable");
    table->selectRow(0);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    QApplication::clipboard()->setText("127.0.0.3\n");
    QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ips(), QStringList{"127.0.0.2"});
    EXPECT_FALSE(panel.model()->flags(panel.model()->index(0, 0)) & Qt::ItemIsEditable);
    panel.setRunning(false);
    EXPECT_TRUE(control("pasteButton")->isEnabled());
}

}  // namespace
