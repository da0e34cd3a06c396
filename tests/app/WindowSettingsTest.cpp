#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

QString readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

void writeFile(const std::string& path, const QString& text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

}  // namespace

TEST(WindowSettings, WithoutAFileTheLayoutDefaultsStandAndCloseWritesAllRows) {
    WindowFixture fixture;
    fixture.open();
    EXPECT_TRUE(fixture.boxes.shown.empty());
    EXPECT_EQ(fixture.field("IP")->text(), QStringLiteral("192.168.1.100"));
    EXPECT_EQ(fixture.field("eventCallBackEdit")->text(),
              QStringLiteral("http://192.168.1.200:8888/eventCallBack"));

    fixture.window->close();
    const QString written = readFile(fixture.configFile());
    const char* const inOrder[] = {"[IP]", "IP=192.168.1.100", "[pass]", "密码=", "新密码=",
                                   "[Base64Enable]", "注册=1", "识别=1", "[config]", "心跳回调地址=",
                                   "获取任务回调=", "任务结果回调=", "设备拍照回调=", "事件回调=",
                                   "二维码回调=", "识别回调=", "人像采集回调="};
    qsizetype from = 0;
    for (const char* piece : inOrder) {
        const qsizetype at = written.indexOf(QString::fromUtf8(piece), from);
        EXPECT_GE(at, from) << piece << " in\n" << written.toStdString();
        from = std::max(at, from);
    }
    EXPECT_FALSE(written.contains(QStringLiteral("密码=" CALLBACKSETUP_DEFAULT_DEVICE_PASSWORD)))
        << "passwords are never stored in the clear";
    EXPECT_TRUE(written.contains(QStringLiteral("新密码=sealed:" CALLBACKSETUP_DEFAULT_DEVICE_PASSWORD)));
}

TEST(WindowSettings, WhatWasTypedComesBackAfterARestartButTheIntervalAndLogDoNot) {
    WindowFixture fixture;
    fixture.open();
    fixture.field("IP")->setText(QStringLiteral("127.0.0.1"));
    fixture.field("pass")->setText(QStringLiteral("当前 pass"));
    fixture.field("newPass")->setText(QStringLiteral("new=pass"));
    fixture.field("heartEdit")->setText(QStringLiteral("http://回调.example/心跳?a=1&b=2"));
    fixture.field("RegisterCallbackUrlEdit")->setText(QString());
    fixture.field("intervalEdit")->setText(QStringLiteral("99"));
    fixture.box("ImgBase64Enable")->setChecked(false);
    fixture.window->messageBox->setPlainText(QStringLiteral("old entry"));
    fixture.window->close();
    fixture.window.reset();

    fixture.open();
    EXPECT_TRUE(fixture.boxes.shown.empty());
    EXPECT_EQ(fixture.field("IP")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fixture.field("pass")->text(), QStringLiteral("当前 pass"));
    EXPECT_EQ(fixture.field("newPass")->text(), QStringLiteral("new=pass"));
    EXPECT_EQ(fixture.field("heartEdit")->text(), QStringLiteral("http://回调.example/心跳?a=1&b=2"));
    EXPECT_EQ(fixture.field("RegisterCallbackUrlEdit")->text(), QString());
    EXPECT_FALSE(fixture.box("ImgBase64Enable")->isChecked());
    EXPECT_TRUE(fixture.box("identifyBase64Enable")->isChecked());
    EXPECT_EQ(fixture.field("intervalEdit")->text(), QStringLiteral("10"));
    EXPECT_TRUE(fixture.log().isEmpty());
}

TEST(WindowSettings, AMissingKeyLoadsEmptyNotTheLayoutDefault) {
    WindowFixture fixture;
    writeFile(fixture.configFile(), QStringLiteral("[config]\n心跳回调地址=http://h/1\n"));
    fixture.open();
    EXPECT_EQ(fixture.field("heartEdit")->text(), QStringLiteral("http://h/1"));
    EXPECT_EQ(fixture.field("eventCallBackEdit")->text(), QString());
    EXPECT_EQ(fixture.field("IP")->text(), QString());
    EXPECT_TRUE(fixture.box("ImgBase64Enable")->isChecked());
    EXPECT_TRUE(fixture.boxes.shown.empty());
}

TEST(WindowSettings, AFailedLoadKeepsEarlierRowsShowsOneMessageAndTheWindowOpens) {
    WindowFixture fixture;
    writeFile(fixture.configFile(),
              QStringLiteral("[IP]\nIP=10.9.8.7\n[pass]\n密码=broken:x\n新密码=np\n[config]\n事件回调=e\n"));
    fixture.open();
    EXPECT_EQ(fixture.boxes.texts(), QStringList({"读取配置异常，请删除配置后重新配置"}));
    EXPECT_EQ(fixture.field("IP")->text(), QStringLiteral("10.9.8.7"));
    EXPECT_EQ(fixture.field("pass")->text(), QStringLiteral(CALLBACKSETUP_DEFAULT_DEVICE_PASSWORD));
    EXPECT_EQ(fixture.field("eventCallBackEdit")->text(),
              QStringLiteral("http://192.168.1.200:8888/eventCallBack"));
    fixture.window->show();
    EXPECT_TRUE(fixture.window->isVisible());
}

TEST(WindowSettings, AReadOnlyFileIsLeftAloneAndTheWindowStillCloses) {
    WindowFixture fixture;
    const QString before = QStringLiteral("; kept\n[IP]\nIP=1.2.3.4\n");
    writeFile(fixture.configFile(), before);
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(fixture.configFile()),
                                      QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther));
    fixture.open();
    fixture.window->show();
    fixture.field("IP")->setText(QStringLiteral("5.6.7.8"));
    EXPECT_TRUE(fixture.window->close());
    EXPECT_FALSE(fixture.window->isVisible());
    EXPECT_EQ(fixture.boxes.texts(), QStringList({"读取配置异常，请删除配置后重新配置"}));
    EXPECT_EQ(readFile(fixture.configFile()), before);
}

// A password protected for another user stops the load at its row; the rows
// after it show their layout defaults. A close without typing writes none of
// them over what the file holds; what is typed is written.
TEST(WindowSettings, AClosedWindowNeverWritesDefaultsOverValuesItCouldNotRead) {
    const QString stored = QStringLiteral(
        "[IP]\nIP=10.9.8.7\n[pass]\n密码=broken:x\n新密码=sealed:np\n[Base64Enable]\n注册=0\n识别=0\n"
        "[config]\n心跳回调地址=http://h/hb\n获取任务回调=http://h/task\n任务结果回调=http://h/result\n"
        "设备拍照回调=http://h/photo\n事件回调=http://h/event\n二维码回调=http://h/qr\n识别回调=http://h/id\n"
        "人像采集回调=http://h/portrait\n");
    struct Case {
        const char* name;
        const char* typedInto;  // nullptr: nothing typed
        QString expected;
    };
    const Case cases[] = {
        {"nothing typed", nullptr, stored},
        {"the IP retyped", "IP", QString(stored).replace("IP=10.9.8.7", "IP=typed")},
        {"the unreadable password retyped", "pass", QString(stored).replace("密码=broken:x", "密码=sealed:typed")},
        {"a URL that showed its default retyped", "eventCallBackEdit",
         QString(stored).replace("事件回调=http://h/event", "事件回调=typed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture fixture;
        writeFile(fixture.configFile(), stored);
        fixture.open();
        ASSERT_EQ(fixture.boxes.texts(), QStringList({"读取配置异常，请删除配置后重新配置"}));
        EXPECT_EQ(fixture.field("heartEdit")->text(), QStringLiteral("http://192.168.1.200:8888/HeartBeat"))
            << "the layout default stands after the failed row";
        if (c.typedInto) fixture.field(c.typedInto)->setText(QStringLiteral("typed"));
        fixture.window->close();
        EXPECT_EQ(readFile(fixture.configFile()), c.expected);
        EXPECT_EQ(fixture.boxes.shown.size(), 1u) << "the close saved without a message";
    }
}
