// The settings box of the batch window: what it reads from config.ini, which
// settings it lets the user choose, what it writes back, and that it hands
// the run exactly what callbacksetup-cli would send for the same file.

#include "SettingsPanel.h"
#include "SiteDialogs.h"

#include "fleet/PlannedRequest.h"
#include "fleet/SettingNames.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"
#include "settings/SettingsFile.h"
#include "text/ConsoleText.h"

#include "testsupport/TestFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::readBytes;
using testsupport::writeBytes;

// Tests SettingsPanel through its widgets and its file: a test prepares config.ini in a fresh
// folder, opens a panel on it, types and clicks in controls found by object name, then compares
// the chosen settings, the texts shown or the exact bytes of the file. The file has to be in place
// before the panel is opened, as the panel reads it then. RecordingDialogs answers at once in
// place of the user and keeps the texts, and MarkingProtector seals passwords readably, so saved
// bytes can be predicted. The SameAsCli tests run the command line program on the same file and
// compare its dry run with the plan built from the panel.
class RecordingDialogs : public SiteDialogs {
public:
    void inform(QWidget*, const QString& text) override { shown.push_back(text.toStdString()); }
    void warn(QWidget*, const QString& text) override { shown.push_back(text.toStdString()); }
    Choice ask(QWidget*, const QString& text, bool) override
    {
        shown.push_back(text.toStdString());
        // Questions are answered as if dismissed, so no test goes on by an accidental yes.
        return Choice::Cancel;
    }
    int choose(QWidget*, const QString& text, const QStringList&) override
    {
        shown.push_back(text.toStdString());
        return -1;
    }
    // The pickers answer with an empty path and, unlike the methods above, leave no entry in
    // shown.
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

    // The texts in the order they came; empty means the user was neither told nor asked anything.
    std::vector<std::string> shown;
};

// Seals a password by marking it, so a test can read what a save wrote; a
// value sealed any other way ("enc:" but not ours) cannot be opened, as one
// saved by another user.
class MarkingProtector : public settings::PasswordProtector {
public:
    // "Fresh-3" is stored as "enc:test:Fresh-3".
    std::string protect(const std::string& password) override { return "enc:test:" + password; }
    std::optional<std::string> unprotect(const std::string& stored) override
    {
        // Tested before the shorter "enc:", which this prefix also matches; the other way round,
        // its own seals would not open. The prefix is 9 characters long, so "enc:test:Fresh-3"
        // gives "Fresh-3".
        if (stored.rfind("enc:test:", 0) == 0) return stored.substr(9);
        // No value means sealed but not openable, which is different from an empty password.
        if (stored.rfind("enc:", 0) == 0) return std::nullopt;
        // A password stored without a seal is returned as it is, like both in sampleConfig.
        return stored;
    }
};

// A file as both windows leave it: a comment, the main window's rows, and the
// batch window's own section. The task-result URL is empty.
const std::string sampleConfig = "; 设备配置\n"
                                 "[IP]\n"
                                 "IP=192.168.1.100\n"
                                 "[pass]\n"
                                 "密码=cfg-Secret-1\n"
                                 "新密码=cfg-New-2\n"
                                 "[config]\n"
                                 "心跳回调地址=http://10.9.8.7:8888/HeartBeat\n"
                                 "获取任务回调=http://10.9.8.7:9999/task\n"
                                 "任务结果回调=\n"
                                 "设备拍照回调=http://10.9.8.7:8888/photo\n"
                                 "事件回调=http://10.9.8.7:8888/event\n"
                                 "二维码回调=http://10.9.8.7:8888/qr\n"
                                 "识别回调=http://10.9.8.7:8888/识别\n"
                                 "人像采集回调=http://10.9.8.7:8888/portrait\n"
                                 "[Base64Enable]\n"
                                 "注册=0\n"
                                 "识别=1\n"
                                 "[Site]\n"
                                 "ListFile=D:\\工地\\列表.csv\n"
                                 "Width=1200\n";

// Changes the first match only. A text that is missing throws, so a test cannot go on with an
// unchanged sample after sampleConfig is edited.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + from + " in the sample");
    return text.replace(at, from.size(), to);
}

// The eight URL settings: check box, value field, checked by default.
struct UrlSetting {
    // The name fleet::findSetting knows; box and edit are the object names of the two controls,
    // which follow no common pattern.
    const char* setting;
    const char* box;
    const char* edit;
    // The state the box takes when a value is there and the user has not clicked it yet.
    bool byDefault;
};
// The password change is not listed: it has no URL, and its field is locked by its box instead of
// the other way round.
const UrlSetting urlSettings[] = {
    {"heartbeat", "sendHeartbeat", "heartEdit", true},
    {"task", "sendTask", "TaskInterfaceEdit", true},
    {"task-result", "sendTaskResult", "TaskProcessingResultsEdit", true},
    {"photo", "sendPhoto", "ImgRegCallBackEdit", true},
    {"event", "sendEvent", "eventCallBackEdit", true},
    {"qrcode", "sendQrcode", "QRCodeCallbackEdit", true},
    {"identify", "sendIdentify", "IdentifyCallBackEdit", true},
    {"portrait", "sendPortrait", "RegisterCallbackUrlEdit", false},
};

// Gives each test its own folder, config path and dialogs. Nothing is written here, so a test that
// writes no file opens the panel without one.
class SettingsPanelTest : public ::testing::Test {
protected:
    // The default protector makes saved passwords predictable; SameAsCli passes the platform's
    // instead, to match the command line program.
    std::unique_ptr<SettingsPanel> open(std::unique_ptr<settings::PasswordProtector> protector =
                                            std::make_unique<MarkingProtector>())
    {
        auto panel = std::make_unique<SettingsPanel>(config, std::move(protector), dialogs);
        panel->show();
        return panel;
    }

    // Throws instead of returning null, so a renamed control ends the test with its name and not
    // with a crash. The default type serves lookups where the kind of widget does not matter.
    template <typename Control = QWidget>
    static Control* find(const SettingsPanel& panel, const char* name)
    {
        auto* control = panel.findChild<Control*>(QString::fromUtf8(name));
        if (!control) throw std::logic_error(std::string("no control ") + name);
        return control;
    }
    static QCheckBox* box(const SettingsPanel& panel, const char* name) { return find<QCheckBox>(panel, name); }
    static QLineEdit* edit(const SettingsPanel& panel, const char* name) { return find<QLineEdit>(panel, name); }

    // The chosen names joined by a comma and a space, in the panel's order and not in the order of
    // the clicks.
    static std::string chosen(const SettingsPanel& panel) { return fleet::joinNames(panel.chosenSettings()); }

    static bool isChosen(const SettingsPanel& panel, const char* setting)
    {
        const fleet::SettingList list = panel.chosenSettings();
        // The list holds pointers to setting names, so this compares addresses and not texts.
        return std::find(list.begin(), list.end(), fleet::findSetting(setting)) != list.end();
    }

    static void clear(QLineEdit* field)
    {
        // Cleared by key as a user does it: QLineEdit reports textEdited for keys but not for
        // setText.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }

    // Declared before config, whose initializer uses it.
    testsupport::TestFolder folder;
    std::string config = (folder / "config.ini").string();
    // The panel reports into this very object, so it has to outlive the panel; panels are locals
    // of the test bodies and go first.
    RecordingDialogs dialogs;
};

TEST_F(SettingsPanelTest, ReadsConfigAndChoosesTheDefaultsThatHaveAValue)
{
    writeBytes(config, sampleConfig);
    const auto panel = open();

    EXPECT_EQ(edit(*panel, "pass")->text(), "cfg-Secret-1");
    EXPECT_EQ(edit(*panel, "pass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit(*panel, "newPass")->text(), "cfg-New-2");
    EXPECT_EQ(edit(*panel, "heartEdit")->text(), "http://10.9.8.7:8888/HeartBeat");
    EXPECT_EQ(edit(*panel, "IdentifyCallBackEdit")->text(), "http://10.9.8.7:8888/识别");
    EXPECT_FALSE(box(*panel, "ImgBase64Enable")->isChecked());
    EXPECT_TRUE(box(*panel, "identifyBase64Enable")->isChecked());
    // The sample file holds no interval, so this is the panel's own starting value.
    EXPECT_EQ(find<QSpinBox>(*panel, "intervalSpin")->value(), 10);

    // The empty task-result URL cannot be chosen; portrait and a password
    // change can, but are not by default.
    EXPECT_EQ(chosen(*panel), "heartbeat, task, photo, event, qrcode, identify");
    EXPECT_FALSE(box(*panel, "sendTaskResult")->isEnabled());
    // The tooltip says why the box is locked: its value is empty.
    EXPECT_THAT(box(*panel, "sendTaskResult")->toolTip().toStdString(), HasSubstr("为空"));
    EXPECT_TRUE(box(*panel, "sendPortrait")->isEnabled());
    EXPECT_TRUE(box(*panel, "sendPassword")->isEnabled());
    // Locked although it holds a value, because the password change is not checked.
    EXPECT_FALSE(edit(*panel, "newPass")->isEnabled());
    // Both passwords stand in the file unsealed, so there was nothing that could fail to open.
    EXPECT_TRUE(panel->unopenedPasswords().empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SettingsPanelTest, ASettingIsCheckableExactlyWhileItHasAValue)
{
    writeBytes(config, sampleConfig);
    const auto panel = open();
    // All turns share one panel, and each leaves its box flipped from the default; the check after
    // the loop relies on that.
    for (const UrlSetting& c : urlSettings) {
        SCOPED_TRACE(c.box);
        QCheckBox* const choice = box(*panel, c.box);
        QLineEdit* const value = edit(*panel, c.edit);

        clear(value);
        EXPECT_FALSE(choice->isEnabled());
        // A locked box is also unchecked, so a setting without a value cannot stay chosen.
        EXPECT_FALSE(choice->isChecked());
        EXPECT_FALSE(isChosen(*panel, c.setting));
        QTest::keyClicks(value, "http://h/");
        EXPECT_TRUE(choice->isEnabled());
        // Nobody has clicked yet, so the value brings back the default and not the unchecked state
        // shown while locked.
        EXPECT_EQ(choice->isChecked(), c.byDefault);
        EXPECT_EQ(isChosen(*panel, c.setting), c.byDefault);

        // The user's choice outlives the value being cleared and typed again.
        choice->click();
        EXPECT_EQ(choice->isChecked(), !c.byDefault);
        clear(value);
        EXPECT_FALSE(choice->isChecked());
        // One character that is no URL is enough: only emptiness locks the box.
        QTest::keyClicks(value, "x");
        EXPECT_EQ(choice->isChecked(), !c.byDefault);
    }
    // Each box was flipped once: the seven that start checked are off, and portrait, which starts
    // unchecked, is on.
    EXPECT_EQ(chosen(*panel), "portrait");
}

TEST_F(SettingsPanelTest, TheNewPasswordIsOnlyGivenWithAPasswordChange)
{
    // The new password is emptied so that the test meets the one box that can be checked without a
    // value.
    writeBytes(config, replaced(sampleConfig, "新密码=cfg-New-2", "新密码="));
    const auto panel = open();
    QCheckBox* const change = box(*panel, "sendPassword");
    QLineEdit* const newPass = edit(*panel, "newPass");
    EXPECT_FALSE(change->isChecked());
    EXPECT_FALSE(newPass->isEnabled());

    // Checking the box is how the new password is given, so an empty one
    // does not lock it; the run refuses to send an empty password.
    change->click();
    EXPECT_TRUE(newPass->isEnabled());
    QTest::keyClicks(newPass, "Fresh-3");
    // The password comes first although it was checked last.
    EXPECT_EQ(chosen(*panel), "password, heartbeat, task, photo, event, qrcode, identify");
    // fields() keys the values by the object name of their control.
    EXPECT_EQ(panel->fields().text("newPass"), "Fresh-3");
    change->click();
    // Unchecking locks the field again, and the typed password no longer takes part.
    EXPECT_FALSE(newPass->isEnabled());
    EXPECT_EQ(chosen(*panel), "heartbeat, task, photo, event, qrcode, identify");
}

TEST_F(SettingsPanelTest, ReloadReadsTheFileAgainAndKeepsTheChoices)
{
    writeBytes(config, sampleConfig);
    const auto panel = open();
    QSignalSpy changed(panel.get(), &SettingsPanel::changed);
    QTest::keyClicks(edit(*panel, "heartEdit"), "/typed");
    box(*panel, "sendEvent")->click();
    // At least two, one for the typing and one for the click; how often typing reports is left
    // open.
    ASSERT_GE(changed.count(), 2);

    // The inner call empties the identify URL and the outer one changes the heartbeat's, so the
    // reload has one value to lose and one to replace.
    writeBytes(config, replaced(replaced(sampleConfig, "http://10.9.8.7:8888/识别", ""), "/HeartBeat", "/hb2"));
    changed.clear();
    find<QPushButton>(*panel, "reloadButton")->click();
    EXPECT_GE(changed.count(), 1);
    // The typed "/typed" is gone: a reload replaces edits that were not saved.
    EXPECT_EQ(edit(*panel, "heartEdit")->text(), "http://10.9.8.7:8888/hb2");
    // Event is missing because the user unchecked it, identify because its URL is now empty, and
    // task-result because it was empty all along.
    EXPECT_EQ(chosen(*panel), "heartbeat, task, photo, qrcode");
    EXPECT_FALSE(box(*panel, "sendIdentify")->isEnabled());
    EXPECT_TRUE(dialogs.shown.empty());

    // Without a file nothing is read that could replace what is shown.
    std::filesystem::remove(config);
    find<QPushButton>(*panel, "reloadButton")->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_THAT(dialogs.shown[0], HasSubstr("找不到配置文件"));
    // The failed reload leaves the values of the last good one in place.
    EXPECT_EQ(edit(*panel, "heartEdit")->text(), "http://10.9.8.7:8888/hb2");
}

// Only the save button writes; it writes the values shown, and leaves the IP,
// the batch window's own section and a password it could not open as they were.
TEST_F(SettingsPanelTest, SaveWritesTheShownValuesAndKeepsEverythingElse)
{
    // This seal starts with "enc:" but not with "enc:test:", so MarkingProtector cannot open it.
    const std::string before = replaced(sampleConfig, "新密码=cfg-New-2", "新密码=enc:elsewhere:AAAA");
    writeBytes(config, before);
    const auto panel = open();
    EXPECT_EQ(panel->unopenedPasswords(), std::vector<std::string>{"newPass"});
    // The field is empty although the file holds a password, so the placeholder has to tell the
    // user.
    EXPECT_FALSE(edit(*panel, "newPass")->placeholderText().isEmpty());
    EXPECT_EQ(chosen(*panel), "heartbeat, task, photo, event, qrcode, identify");

    QTest::keyClicks(edit(*panel, "heartEdit"), "/v2");
    box(*panel, "ImgBase64Enable")->click();
    // Neither typing nor clicking has touched the file.
    EXPECT_EQ(readBytes(config), before);

    find<QPushButton>(*panel, "saveConfigButton")->click();
    // Three differences are expected: the password, which a save seals even when nobody edited it,
    // the longer heartbeat URL and the switch. The sealed new password stays byte for byte.
    std::string expected = replaced(before, "密码=cfg-Secret-1", "密码=enc:test:cfg-Secret-1");
    // The line end is part of the match, so the addition is checked to stand at the very end of
    // the value.
    expected = replaced(expected, "/HeartBeat\n", "/HeartBeat/v2\n");
    expected = replaced(expected, "注册=0", "注册=1");
    EXPECT_EQ(readBytes(config), expected);

    // Typed again, the new password is known and saved.
    box(*panel, "sendPassword")->click();
    QTest::keyClicks(edit(*panel, "newPass"), "Fresh-3");
    // Typing makes the password known, so the next save replaces the seal it had to keep before.
    EXPECT_TRUE(panel->unopenedPasswords().empty());
    find<QPushButton>(*panel, "saveConfigButton")->click();
    EXPECT_EQ(readBytes(config), replaced(expected, "enc:elsewhere:AAAA", "enc:test:Fresh-3"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SettingsPanelTest, AFileThatCannotBeWrittenIsReported)
{
    // A folder under the file's name cannot be opened for writing, whatever rights the user has.
    std::filesystem::create_directory(config);
    const auto panel = open();
    EXPECT_TRUE(dialogs.shown.empty());  // no file is no fault at start
    // Nothing was read, so no setting has a value and none can be chosen.
    EXPECT_EQ(chosen(*panel), "");
    for (const UrlSetting& c : urlSettings) EXPECT_FALSE(box(*panel, c.box)->isEnabled()) << c.box;

    QTest::keyClicks(edit(*panel, "heartEdit"), "http://10.0.0.1/hb");
    find<QPushButton>(*panel, "saveConfigButton")->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_THAT(dialogs.shown[0], HasSubstr("保存配置失败"));
    // config is a folder here, and the failed save must not have left anything inside it.
    EXPECT_TRUE(std::filesystem::is_empty(config));
}

TEST_F(SettingsPanelTest, NothingCanBeChangedWhileRunning)
{
    writeBytes(config, sampleConfig);
    const auto panel = open();
    // findChildren searches at all depths, so widgets inside other widgets are checked too.
    const QList<QWidget*> controls = panel->findChildren<QWidget*>();
    panel->setRunning(true);
    for (const QWidget* control : controls)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    // Afterwards each control is as it was: an empty value still locks its box.
    panel->setRunning(false);
    // The heartbeat has a value and opens again, while the task-result box and the new password
    // stay locked for the reasons they had before the run.
    EXPECT_TRUE(box(*panel, "sendHeartbeat")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(*panel, "saveConfigButton")->isEnabled());
    EXPECT_FALSE(box(*panel, "sendTaskResult")->isEnabled());
    EXPECT_FALSE(edit(*panel, "newPass")->isEnabled());
}

TEST_F(SettingsPanelTest, EveryControlIsNamedAsItReads)
{
    writeBytes(config, sampleConfig);
    const auto panel = open();
    EXPECT_EQ(panel->objectName(), "settingsBox");
    EXPECT_EQ(panel->title(), "要发送的设置");

    std::vector<std::string> boxes;
    for (const QCheckBox* choice : panel->findChildren<QCheckBox*>()) {
        EXPECT_EQ(choice->accessibleName(), choice->text());
        // The prefix separates the boxes that choose a setting from the Base64 switches.
        if (choice->objectName().startsWith("send")) boxes.push_back(choice->objectName().toStdString());
    }
    // ElementsAre also pins the order: the password first, then the order of urlSettings.
    EXPECT_THAT(boxes, ElementsAre("sendPassword", "sendHeartbeat", "sendTask", "sendTaskResult", "sendPhoto",
                                   "sendEvent", "sendQrcode", "sendIdentify", "sendPortrait"));
    // The URL fields have no caption; the box beside each one gives it its name.
    for (const UrlSetting& c : urlSettings)
        EXPECT_EQ(edit(*panel, c.edit)->accessibleName(), box(*panel, c.box)->text()) << c.edit;
    // Fields with a caption of their own are called by it.
    for (const QLabel* caption : panel->findChildren<QLabel*>()) {
        // Any label without a buddy fails here, even one that is meant as plain text.
        ASSERT_NE(caption->buddy(), nullptr) << caption->text().toStdString();
        EXPECT_EQ(caption->buddy()->accessibleName(), caption->text());
    }
    // Looked up as plain QWidget, because these are line edits and a spin box.
    for (const char* name : {"pass", "newPass", "intervalSpin"}) EXPECT_TRUE(find(*panel, name)->accessibleName().size());
    for (const QPushButton* button : panel->findChildren<QPushButton*>())
        EXPECT_EQ(button->accessibleName(), button->text());
    EXPECT_EQ(find<QPushButton>(*panel, "reloadButton")->text(), "从配置重新读取");
    EXPECT_EQ(find<QPushButton>(*panel, "saveConfigButton")->text(), "保存到配置");
    const QSpinBox* interval = find<QSpinBox>(*panel, "intervalSpin");
    EXPECT_EQ(interval->minimum(), 1);
    EXPECT_EQ(interval->maximum(), 3600);
}

// --- Against the command line -------------------------------------------

struct CliDryRun {
    // Stays -1 when the program does not start or does not finish in time.
    int exitCode = -1;
    std::vector<std::string> lines;  // each setting and its request lines, terminal lines left out
    std::string errors;
};

// Runs the real program with --dry-run and keeps what it prints for comparison with panelPlan.
CliDryRun cliDryRun(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(CALLBACKSETUP_CLI_PATH), QStringList{"apply", "--dry-run"} + arguments);
    CliDryRun run;
    // Also false when the program could not be started, so both cases return the untouched result.
    if (!process.waitForFinished(30000)) return run;
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError().toStdString();
    // The program ends its lines with CR LF on Windows.
    for (const QByteArray& line : process.readAllStandardOutput().replace("\r\n", "\n").split('\n')) {
        // Settings are indented by two spaces and request lines by four, so this keeps both and
        // drops the terminal lines, which have no indent.
        if (line.startsWith("  ")) run.lines.push_back(line.toStdString());
    }
    return run;
}

// What the panel hands the run, turned into the same lines: each chosen
// setting and the request it makes to each terminal of the list.
std::vector<std::string> panelPlan(const SettingsPanel& panel, const std::string& listFile)
{
    std::vector<std::string> lines;
    // Terminals outside, settings inside: the comparison is line by line, so this nesting has to
    // match the program's output.
    for (const fleet::Terminal& terminal : fleet::readTerminalFile(listFile).terminals) {
        const fleet::TerminalJob job{terminal, panel.chosenSettings(), false};
        // Built anew for each terminal, since rows differ: in the test's list only the second one
        // has a password.
        const fleet::FieldMap fields = fleet::terminalFields(job, panel.fields());
        for (const fleet::SettingName* setting : job.settings) {
            const fleet::PlannedRequest planned = fleet::planRequest(*setting, fields);
            // A request that cannot be made gives one line with its problem and no request lines,
            // because the loop below then has nothing to split.
            lines.push_back("  " + std::string(setting->name) + (planned.text ? "" : ": not sent: " + planned.problem));
            // Kept in a variable of its own because rest only points into it.
            const std::string request = planned.text.value_or("");
            std::string_view rest = request;
            while (!rest.empty()) {
                // Split at each CR LF: "A", an empty line and "B" give three lines, while a CR LF
                // at the very end adds no empty one.
                const std::size_t end = rest.find("\r\n");
                lines.push_back("    " + text::printableLine(rest.substr(0, end)));
                // The last piece may have no line end; substr has then taken all of it, and the
                // empty view ends the loop. Otherwise 2 skips the CR LF.
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
            }
        }
    }
    return lines;
}

struct SameAsCliCase {
    // Also becomes part of the test's name, so it may hold only letters and digits and has to be
    // unique.
    const char* name;
    std::string config;
    int interval;
};

// GoogleTest finds this by argument-dependent lookup and shows the name; otherwise it would print
// the bytes of the object.
void PrintTo(const SameAsCliCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the fixture, so its folder, open and find serve here too.
class SameAsCli : public SettingsPanelTest, public ::testing::WithParamInterface<SameAsCliCase> {};

TEST_P(SameAsCli, FieldsAndSettingsAreWhatTheCommandLineSends)
{
    const SameAsCliCase& c = GetParam();
    writeBytes(config, c.config);
    // The first row leaves its password empty and the second has its own, so the comparison covers
    // both kinds.
    const std::string list = folder.write("terminals.csv", "ip,name,password\n127.0.0.1,门厅,\n127.0.0.2,车库,Row-Secret-9\n");
    const CliDryRun cli = cliDryRun({"--config", QString::fromStdString(config), "--terminals",
                                     QString::fromStdString(list), "--interval", QString::number(c.interval)});
    ASSERT_EQ(cli.exitCode, 0) << cli.errors;
    // Without this, two empty plans would count as equal.
    ASSERT_FALSE(cli.lines.empty());

    // The command line and the box read config.ini with the same protector.
    const auto panel = open(settings::makePlatformProtector());
    // The file holds no interval, so the box gets the number the program was given as --interval.
    find<QSpinBox>(*panel, "intervalSpin")->setValue(c.interval);
    // Compares the choices as well as the values: the program is told no settings, so both sides
    // have to arrive at the same defaults.
    EXPECT_EQ(panelPlan(*panel, list), cli.lines);
}

// In the second case three URLs are filled in, but portrait is off by default, so event and
// identify are left. The identify URL has a space on each side, which both readers have to treat
// alike.
INSTANTIATE_TEST_SUITE_P(
    Configs, SameAsCli,
    ::testing::Values(
        SameAsCliCase{"EmptyTaskResultAndSwitchesMixed", sampleConfig, 25},
        SameAsCliCase{"UnopenedNewPasswordAndOnlyTwoUrls",
                      "[pass]\n密码=cfg-Secret-1\n新密码=enc:sodium:AAAA\n[config]\n"
                      "事件回调=http://10.9.8.7:8888/event\n人像采集回调=http://10.9.8.7:8888/portrait\n"
                      "识别回调= http://10.9.8.7/id \n[Base64Enable]\n识别=0\n",
                      10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
