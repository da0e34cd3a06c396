// The main window and the batch window's settings box open on one config.ini:
// each save writes only what that window changed, whichever saves first.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "SettingsPanel.h"
#include "SiteDialogs.h"

namespace {

class RecordingDialogs : public SiteDialogs {
public:
    void inform(QWidget*, const QString& text) override { shown << text; }
    void warn(QWidget*, const QString& text) override { shown << text; }
    Choice ask(QWidget*, const QString& text, bool) override {
        shown << text;
        return Choice::Cancel;
    }
    int choose(QWidget*, const QString& text, const QStringList&) override {
        shown << text;
        return -1;
    }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

    QStringList shown;
};

QString readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

const QString stored = QStringLiteral(
    "[IP]\nIP=10.9.8.7\n[pass]\n密码=sealed:p1\n新密码=sealed:p2\n[Base64Enable]\n注册=1\n识别=1\n"
    "[config]\n心跳回调地址=http://h/hb\n获取任务回调=http://h/task\n任务结果回调=http://h/result\n"
    "设备拍照回调=http://h/photo\n事件回调=http://h/event\n二维码回调=http://h/qr\n识别回调=http://h/id\n"
    "人像采集回调=http://h/portrait\n");

enum class First { SiteSaves, MainCloses };

class TwoWindows : public ::testing::TestWithParam<First> {
protected:
    void SetUp() override {
        QFile file(QString::fromStdString(fixture.configFile()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stored.toUtf8());
        file.close();
        fixture.open();
        panel = std::make_unique<SettingsPanel>(fixture.configFile(), std::make_unique<MarkingProtector>(), dialogs);
    }

    QLineEdit* panelField(const char* name) const {
        return panel->findChild<QLineEdit*>(QString::fromLatin1(name));
    }

    WindowFixture fixture;
    RecordingDialogs dialogs;
    std::unique_ptr<SettingsPanel> panel;
};

TEST_P(TwoWindows, EachSaveKeepsWhatTheOtherWindowSaved) {
    // Each window changes one URL and one password, and both change the portrait URL.
    panelField("heartEdit")->setText(QStringLiteral("http://site/hb"));
    panelField("newPass")->setText(QStringLiteral("site-new"));
    panelField("RegisterCallbackUrlEdit")->setText(QStringLiteral("http://site/portrait"));
    fixture.field("eventCallBackEdit")->setText(QStringLiteral("http://main/event"));
    fixture.field("pass")->setText(QStringLiteral("main-pass"));
    fixture.field("RegisterCallbackUrlEdit")->setText(QStringLiteral("http://main/portrait"));
    EXPECT_TRUE(panel->isModified());

    const bool siteFirst = GetParam() == First::SiteSaves;
    if (siteFirst) {
        EXPECT_TRUE(panel->save());
        EXPECT_FALSE(panel->isModified());
        fixture.window->close();
    } else {
        fixture.window->close();
        EXPECT_TRUE(panel->save());
    }

    QString expected = stored;
    expected.replace(QStringLiteral("心跳回调地址=http://h/hb"), QStringLiteral("心跳回调地址=http://site/hb"))
        .replace(QStringLiteral("新密码=sealed:p2"), QStringLiteral("新密码=sealed:site-new"))
        .replace(QStringLiteral("事件回调=http://h/event"), QStringLiteral("事件回调=http://main/event"))
        .replace(QStringLiteral("密码=sealed:p1"), QStringLiteral("密码=sealed:main-pass"))
        // The field both changed: the later save decides.
        .replace(QStringLiteral("人像采集回调=http://h/portrait"),
                 siteFirst ? QStringLiteral("人像采集回调=http://main/portrait")
                           : QStringLiteral("人像采集回调=http://site/portrait"));
    EXPECT_EQ(readFile(fixture.configFile()), expected);
    EXPECT_TRUE(fixture.boxes.shown.empty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// One window saves a new heartbeat URL; the other, left as it opened, then
// saves too and leaves the file exactly as it found it.
TEST_P(TwoWindows, AWindowLeftAsItOpenedChangesNothing) {
    QString afterFirstSave;
    if (GetParam() == First::SiteSaves) {
        panelField("heartEdit")->setText(QStringLiteral("http://site/hb"));
        ASSERT_TRUE(panel->save());
        afterFirstSave = readFile(fixture.configFile());
        fixture.window->close();
    } else {
        fixture.field("heartEdit")->setText(QStringLiteral("http://main/hb"));
        fixture.window->close();
        afterFirstSave = readFile(fixture.configFile());
        EXPECT_FALSE(panel->isModified());
        ASSERT_TRUE(panel->save());
    }
    EXPECT_NE(afterFirstSave, stored);
    EXPECT_EQ(readFile(fixture.configFile()), afterFirstSave);
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, TwoWindows, ::testing::Values(First::SiteSaves, First::MainCloses),
                         [](const auto& info) {
                             return std::string(info.param == First::SiteSaves ? "SiteSavesFirst"
                                                                                : "MainClosesFirst");
                         });

}  // namespace
