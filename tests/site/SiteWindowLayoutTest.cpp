// The window as an installer first meets it: how much of the list shows at
// 1000 x 700, the settings beside it, the details below it, what the first
// start says, and what a close asks and keeps.

#include "DetailsPane.h"
#include "GuideLink.h"
#include "ReportLocation.h"
#include "SettingsPanel.h"
#include "SiteTestSupport.h"
#include "SiteWindow.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "settings/SiteSettings.h"
#include "testsupport/TestFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class SiteWindowLayoutTest : public ::testing::Test {
protected:
    void openWindow()
    {
        window = std::make_unique<SiteWindow>(configPath, settings::makePlatformProtector(), &dialogs,
                                              QString::fromStdString(folder.path("reports").string()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <typename T>
    T* control(const char* name)
    {
        T* found = window->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    void pasteTerminals(int count)
    {
        QString rows;
        for (int i = 1; i <= count; ++i) rows += QStringLiteral("127.0.1.%1,终端 %1\n").arg(i);
        QApplication::clipboard()->setText(rows);
        QTest::mouseClick(control<QPushButton>("pasteButton"), Qt::LeftButton);
    }
    // Rows shown whole in the table.
    int visibleRows()
    {
        auto* table = control<QTableView>("terminalTable");
        QCoreApplication::processEvents();
        return table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
    }

    testsupport::TestFolder folder;
    std::string configPath = folder.path("config.ini").string();
    RecordingSiteDialogs dialogs;
    std::unique_ptr<SiteWindow> window;
};

// At 1000 x 700 the list keeps most of the window, with the details open
// too; opening them never makes the window taller.
TEST_F(SiteWindowLayoutTest, TheListShowsEnoughRowsAt1000By700)
{
    openWindow();
    window->resize(1000, 700);
    pasteTerminals(40);
    EXPECT_GE(visibleRows(), 18);
    auto* table = control<QTableView>("terminalTable");
    emit table->activated(table->model()->index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->detailsPane()->isVisible());
    EXPECT_GE(visibleRows(), 12);
    EXPECT_EQ(window->size(), QSize(1000, 700));
    EXPECT_GE(window->detailsPane()->height(), 100);
}

// 帮助 (F1) opens the guide; where the guide is missing
// (this test's program folder holds none) it says where it belongs.
TEST_F(SiteWindowLayoutTest, F1OpensTheGuideOrSaysWhereItBelongs)
{
    openWindow();
    auto* help = control<QPushButton>("helpButton");
    EXPECT_EQ(help->accessibleName(), "帮助");
    EXPECT_EQ(help->shortcut(), QKeySequence(QKeySequence::HelpContents));
    ASSERT_TRUE(guidePagePath(QCoreApplication::applicationDirPath()).isEmpty());
    dialogs.warned.clear();
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_EQ(dialogs.warned.size(), 1);
    EXPECT_TRUE(dialogs.warned[0].contains(QStringLiteral("找不到使用指南"))) << dialogs.warned[0].toStdString();
}

// The settings fold away and come back; how the window was divided, its
// size and the folder of the pickers are there again at the next start.
TEST_F(SiteWindowLayoutTest, SettingsFoldAndTheLayoutIsKept)
{
    openWindow();
    auto* toggle = control<QPushButton>("settingsToggle");
    auto* side = control<QWidget>("settingsSide");
    EXPECT_TRUE(window->settingsShown());
    EXPECT_GT(side->width(), 250);
    EXPECT_EQ(toggle->text(), "隐藏设置");
    const int listWidth = window->listPanel()->width();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(window->settingsShown());
    EXPECT_EQ(toggle->text(), "显示设置");
    EXPECT_GT(window->listPanel()->width(), listWidth + 200);

    window->resize(1100, 720);
    dialogs.setLastFolder(QString::fromStdString(folder.path().string()));
    ASSERT_TRUE(window->close());
    const settings::SiteSettings site = settings::loadSiteSettings(configPath);
    EXPECT_EQ(site.settingsShown, false);
    ASSERT_TRUE(site.listSplit);
    EXPECT_GT(site.listSplit->at(1), 250);  // the width it comes back with

    dialogs.setLastFolder({});
    openWindow();
    EXPECT_EQ(window->size(), QSize(1100, 720));
    EXPECT_FALSE(window->settingsShown());
    EXPECT_EQ(dialogs.lastFolder(), QString::fromStdString(folder.path().string()));
    window->setSettingsShown(true);
    EXPECT_EQ(control<QWidget>("settingsSide")->width(), site.listSplit->at(1));
}

// Without config.ini the settings say where they would come from and that
// nothing is ticked until a URL is typed; with it, where they came from.
TEST_F(SiteWindowLayoutTest, FirstStartSaysWhereTheSettingsComeFrom)
{
    openWindow();
    auto* source = control<QLabel>("settingsSourceLabel");
    const QString path = QDir::toNativeSeparators(QString::fromStdString(configPath));
    EXPECT_TRUE(source->text().startsWith("还没有配置文件（" + path + "）")) << source->text().toStdString();
    EXPECT_TRUE(source->text().contains("填写回调地址后即可勾选"));
    for (QCheckBox* box : window->settingsPanel()->findChildren<QCheckBox*>()) {
        if (!box->objectName().startsWith("send")) continue;
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    }

    QTest::mouseClick(control<QPushButton>("saveConfigButton"), Qt::LeftButton);
    EXPECT_EQ(window->statusBar()->currentMessage(), "设置已保存到 " + path);
    EXPECT_EQ(source->text(), "设置读自 " + path);
}

// Changed settings are asked about on close, as the list is.
TEST_F(SiteWindowLayoutTest, ChangedSettingsAreAskedAboutOnClose)
{
    openWindow();
    EXPECT_TRUE(window->close());  // nothing changed: nothing asked
    EXPECT_TRUE(dialogs.asked.isEmpty());
    openWindow();
    QTest::keyClicks(control<QLineEdit>("heartEdit"), "http://192.168.1.100:8080/heartbeat");
    dialogs.nextChoice = SiteDialogs::Choice::Cancel;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(dialogs.asked, QStringList{"设置已修改，是否保存到配置？"});
    EXPECT_FALSE(std::filesystem::exists(configPath) &&
                 testsupport::readBytes(configPath).find("heartbeat") != std::string::npos);
    dialogs.nextChoice = SiteDialogs::Choice::Yes;
    EXPECT_TRUE(window->close());
    EXPECT_NE(testsupport::readBytes(configPath).find("http://192.168.1.100:8080/heartbeat"), std::string::npos);
}

// The reports folder is made by the first report, not by a window that only opens.
TEST_F(SiteWindowLayoutTest, TheReportsFolderIsNotMadeAtStart)
{
    const QString program = QString::fromStdString(folder.path().string());
    EXPECT_EQ(reportsFolder(program, {}), QDir(program).filePath("reports"));
    EXPECT_FALSE(std::filesystem::exists(folder.path("reports")));
    std::filesystem::create_directory(folder.path("reports"));
    EXPECT_EQ(reportsFolder(program, {}), QDir(program).filePath("reports"));
}

// The faces are named as the main window names them, Tahoma first for Latin text.
TEST_F(SiteWindowLayoutTest, TheWindowNamesItsFaces)
{
    openWindow();
    const QStringList faces = window->font().families();
    ASSERT_GE(faces.size(), 2);
    EXPECT_EQ(faces.at(0), "Tahoma");
    EXPECT_TRUE(faces.contains("SimHei"));
    EXPECT_EQ(control<QTableView>("terminalTable")->font().families(), faces);
}

}  // namespace
