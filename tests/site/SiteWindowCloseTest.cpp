// Closing the batch window while a run goes, in every order the run's end and
// the user's answers can come in: a real box runs events while it waits, so
// the run may end behind any question. And Ctrl+T from anywhere in the window.

#include "SiteWindowFixture.h"

#include "RunPanel.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "settings/SiteSettings.h"
#include "testsupport/FakeTerminal.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gmock/gmock.h>

#include <filesystem>

namespace sitetest {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeTerminal;
using testsupport::LoopbackTerminal;
using ::testing::HasSubstr;
using Choice = SiteDialogs::Choice;

const QString kStopQuestion = QStringLiteral("正在发送，确定停止并退出？");
const QString kListQuestion = QStringLiteral("列表已修改，是否保存？");

const char* answerName(Choice choice)
{
    switch (choice) {
    case Choice::Yes: return "是";
    case Choice::No: return "否";
    case Choice::Cancel: return "取消";
    }
    return "?";
}

class SiteWindowCloseTest : public SiteWindowTest {
protected:
    // A window on a one-terminal list whose name was edited (the title shows
    // *), with a run going: each of the terminal's seven requests takes 300 ms.
    void startRunWithAnUnsavedList()
    {
        ASSERT_TRUE(settings::saveSiteSettings(configPath, {std::string(), {}, {}}));  // no list to reopen
        openWindow();
        importList({terminal.ip() + ",甲"});
        model().setData(model().index(0, TerminalListModel::NameColumn), QStringLiteral("乙门"));
        ASSERT_TRUE(window->listPanel()->isModified());
        window->show();
        dialogs.asked.clear();
        click("startButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.connections() > 0; }, 10000));
    }

    // As a user who answers only after the run has ended behind the box;
    // whatever a run's end would set off meanwhile has had its chance.
    void letTheRunEndWhileAsked()
    {
        EXPECT_TRUE(waitForRunEnd(20s));
        QTest::qWait(200);
    }

    std::string savedList() const { return readFile(folder.path() / "terminals.csv"); }

    LoopbackTerminal terminal{FakeTerminal::Script{FakeTerminal::pause(300ms),
                                                   FakeTerminal::send(testsupport::httpAnswer("{\"success\":true}"))}};
};

// Close during a run: 正在发送… first, whether the run ends behind it or not;
// 是 stops as Stop does, and once the run has ended the unsaved list is asked
// about: 是 saves and closes, 否 closes without it, 取消 keeps the window,
// and that close never comes back, not even when the next run ends.
struct CloseCase {
    Choice stop;
    bool runEndsBehindTheStopQuestion;
    Choice list;
};

const char* asciiName(Choice choice)
{
    switch (choice) {
    case Choice::Yes: return "Yes";
    case Choice::No: return "No";
    case Choice::Cancel: return "Cancel";
    }
    return "?";
}

class CloseDuringARun : public SiteWindowCloseTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringARun, AsksToStopThenAboutTheUnsavedList)
{
    const CloseCase& c = GetParam();
    startRunWithAnUnsavedList();
    const std::string listBefore = savedList();
    dialogs.choices = {c.stop, c.list};
    dialogs.whileOpen = [&](const QString& text) {
        if (text == kStopQuestion && c.runEndsBehindTheStopQuestion) letTheRunEndWhileAsked();
    };
    window->close();
    EXPECT_EQ(run().isRunning(), !c.runEndsBehindTheStopQuestion);
    ASSERT_TRUE(waitForRunEnd(20s));
    QTest::qWait(200);  // the close goes on after the run's end

    const bool closing = c.stop == Choice::Yes;
    const bool closes = closing && c.list != Choice::Cancel;
    EXPECT_EQ(dialogs.asked, closing ? QStringList({kStopQuestion, kListQuestion}) : QStringList({kStopQuestion}));
    EXPECT_EQ(window->isVisible(), !closes);
    EXPECT_EQ(window->listPanel()->isModified(), c.list != Choice::Yes);
    if (c.list == Choice::Yes) {
        EXPECT_THAT(savedList(), HasSubstr("乙门"));
    } else {
        EXPECT_EQ(savedList(), listBefore);
    }
    dialogs.whileOpen = nullptr;  // it refers to this test's case
    if (closes) return;

    // A close that was cancelled, or refused, does not fire later.
    dialogs.asked.clear();
    ASSERT_TRUE(runToEnd("startButton", 20s));
    QTest::qWait(200);
    EXPECT_TRUE(dialogs.asked.isEmpty()) << dialogs.asked.join(" | ").toStdString();
    EXPECT_TRUE(window->isVisible());
}

// 正在发送… answered 是 (whether the run ends behind it or not), then each
// answer to the list's question; and 否, which keeps the run and the window.
INSTANTIATE_TEST_SUITE_P(
    EveryAnswer, CloseDuringARun,
    ::testing::Values(CloseCase{Choice::Yes, false, Choice::Yes}, CloseCase{Choice::Yes, false, Choice::No},
                      CloseCase{Choice::Yes, false, Choice::Cancel}, CloseCase{Choice::Yes, true, Choice::Yes},
                      CloseCase{Choice::Yes, true, Choice::No}, CloseCase{Choice::Yes, true, Choice::Cancel},
                      CloseCase{Choice::No, false, Choice::Cancel}, CloseCase{Choice::No, true, Choice::Cancel}),
    [](const ::testing::TestParamInfo<CloseCase>& info) {
        return std::string("Stop") + asciiName(info.param.stop) +
               (info.param.runEndsBehindTheStopQuestion ? "RunEnded" : "") + "List" + asciiName(info.param.list);
    });

// Closed again while it stops: the list is asked about at once, and the run
// ends behind that question. Nothing closes or quits before the answer; the
// answer alone decides, and a cancelled close is over.
TEST_F(SiteWindowCloseTest, TheRunEndingBehindTheListQuestionClosesNothing)
{
    for (const Choice list : {Choice::Yes, Choice::No, Choice::Cancel}) {
        SCOPED_TRACE(answerName(list));
        startRunWithAnUnsavedList();
        dialogs.choices = {Choice::Yes, list};
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(run().isRunning());

        int questionsOpen = 0;
        int mostOpenAtOnce = 0;
        bool visibleWhileAsked = false;
        dialogs.whileOpen = [&](const QString& text) {
            mostOpenAtOnce = std::max(mostOpenAtOnce, ++questionsOpen);
            if (text == kListQuestion) {
                letTheRunEndWhileAsked();
                visibleWhileAsked = window->isVisible();
            }
            --questionsOpen;
        };
        EXPECT_EQ(window->close(), list != Choice::Cancel);
        EXPECT_TRUE(visibleWhileAsked) << "the window went while its question was open";
        EXPECT_EQ(mostOpenAtOnce, 1) << "a question was asked over another";
        EXPECT_EQ(dialogs.asked, QStringList({kStopQuestion, kListQuestion}));
        EXPECT_EQ(window->isVisible(), list == Choice::Cancel);
        EXPECT_EQ(window->listPanel()->isModified(), list != Choice::Yes);
        dialogs.whileOpen = nullptr;  // it refers to this pass's counters
        if (list != Choice::Cancel) continue;

        dialogs.asked.clear();
        ASSERT_TRUE(runToEnd("startButton", 20s));
        QTest::qWait(200);
        EXPECT_TRUE(dialogs.asked.isEmpty()) << dialogs.asked.join(" | ").toStdString();
        EXPECT_TRUE(window->isVisible());
    }
}

// The report cannot be written when the run ends: its warning is answered
// before the close goes on, and nothing closes behind it.
TEST_F(SiteWindowCloseTest, TheCloseGoesOnOnlyOnceTheRunsWarningIsAnswered)
{
    startRunWithAnUnsavedList();
    // Something takes the report's place, so it cannot be written at the end.
    const std::filesystem::path partial = blockTheFinalReport();
    ASSERT_FALSE(partial.empty());

    QStringList askedWhileWarned;
    bool visibleWhileWarned = false;
    dialogs.whileOpen = [&](const QString& text) {
        if (!dialogs.warned.contains(text)) return;
        QTest::qWait(300);
        askedWhileWarned = dialogs.asked;
        visibleWhileWarned = window->isVisible();
    };
    dialogs.choices = {Choice::Yes, Choice::No};
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(waitForRunEnd(20s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));

    ASSERT_EQ(dialogs.warned.size(), 1);
    EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr("无法写入报告"));
    EXPECT_TRUE(visibleWhileWarned);
    EXPECT_EQ(askedWhileWarned, QStringList({kStopQuestion})) << "asked about the list over the warning";
    EXPECT_EQ(dialogs.asked, QStringList({kStopQuestion, kListQuestion}));
    dialogs.whileOpen = nullptr;  // it refers to this test's locals
}

// Ctrl+T shows and hides the settings wherever the focus is, and the
// button says which it will do next.
TEST_F(SiteWindowCloseTest, CtrlTTogglesTheSettingsFromAnywhereInTheWindow)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* toggle = control<QPushButton>("settingsToggle");
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(window->settingsShown());
    for (const char* focus : {"terminalTable", "filterEdit", "parallelSpin"}) {
        SCOPED_TRACE(focus);
        QWidget* widget = control<QWidget>(focus);
        ASSERT_TRUE(widget);
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(widget->hasFocus() || widget->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
        EXPECT_FALSE(window->settingsShown());
        EXPECT_EQ(toggle->text(), QStringLiteral("显示设置"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
        EXPECT_TRUE(window->settingsShown());
        EXPECT_EQ(toggle->text(), QStringLiteral("隐藏设置"));
    }
    auto* filter = control<QLineEdit>("filterEdit");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->text().isEmpty()) << "the key was typed into the filter";
}

}  // namespace
}  // namespace sitetest
