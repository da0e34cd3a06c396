#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "LabeledEdit.h"

namespace {

const QString password = QStringLiteral(CALLBACKSETUP_DEFAULT_DEVICE_PASSWORD);
const QString taskUrl = QStringLiteral("http://192.168.1.200:9999/setTaskProcessingResultsAddress");

QString url(const char* portAndPath) { return QStringLiteral("http://192.168.1.200:") + portAndPath; }

enum Flag { None = 0, Masked = 1, ReadOnly = 2, Checked = 4, Bold = 8, Covered = 16 };

struct ControlRow {
    const char* name;
    const char* kind;
    const char* parent;
    QRect geometry;
    QString text;
    const char* face;
    int pixelSize;
    int flags;
};

QString textOf(QWidget* control) {
    if (auto* w = qobject_cast<QLineEdit*>(control)) return w->text();
    if (auto* w = qobject_cast<QLabel*>(control)) return w->text();
    if (auto* w = qobject_cast<QAbstractButton*>(control)) return w->text();
    if (auto* w = qobject_cast<QGroupBox*>(control)) return w->title();
    if (auto* w = qobject_cast<QPlainTextEdit*>(control)) return w->toPlainText();
    return {};
}

class WindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.open();
        fixture.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.window.get()));
    }
    WindowFixture fixture;
};


TEST_F(WindowLayout, EveryControlAtItsPlaceWithItsDefaults) {
    const ControlRow rows[] = {
        {"GroupBox2", "QGroupBox", "clientArea", {8, 8, 577, 89}, "设备连接", "黑体", 13, None},
        {"GroupBox1", "QGroupBox", "clientArea", {8, 99, 577, 117}, "心跳机制地址", "黑体", 12, None},
        {"GroupBox3", "QGroupBox", "clientArea", {8, 213, 577, 199}, "人脸终端回调设置", "黑体", 13, None},
        {"memoClear", "QPushButton", "clientArea", {71, 411, 75, 25}, "Clear", "黑体", 13, Bold},
        {"Label8", "QLabel", "clientArea", {8, 418, 65, 11}, "设置结果：", "黑体", 11, Bold},
        {"messageBox", "QPlainTextEdit", "clientArea", {5, 442, 577, 103}, "", "Tahoma", 11, ReadOnly},

        {"IP", "LabeledEdit", "GroupBox2", {63, 16, 121, 24}, "192.168.1.100", "Tahoma", 13, None},
        {"pass", "LabeledEdit", "GroupBox2", {270, 16, 121, 24}, password, "Tahoma", 13, Masked},
        {"newPass", "LabeledEdit", "GroupBox2", {270, 42, 121, 24}, password, "Tahoma", 13, Masked},
        {"setPassWord", "QPushButton", "GroupBox2", {397, 26, 75, 27}, "设置密码", "黑体", 13, None},
        {"Label5", "QLabel", "GroupBox2", {66, 70, 448, 13},
         "未创建密码的设备：当前密码和新密码输入同样的密码即可设置初始密码", "黑体", 13, None},

        {"DI1", "QLabel", "GroupBox1", {11, 31, 84, 12}, "心跳回调地址：", "黑体", 12, None},
        {"heartEdit", "QLineEdit", "GroupBox1", {98, 23, 321, 24}, url("8888/HeartBeat"), "Tahoma", 13, None},
        {"Label4", "QLabel", "GroupBox1", {425, 32, 24, 12}, "间隔", "黑体", 12, None},
        {"intervalEdit", "QLineEdit", "GroupBox1", {456, 28, 34, 20}, "10", "黑体", 12, None},
        {"Label7", "QLabel", "GroupBox1", {497, 32, 12, 12}, "秒", "黑体", 12, None},
        {"setHeart", "QPushButton", "GroupBox1", {517, 24, 50, 25}, "设置", "黑体", 12, None},
        {"Label2", "QLabel", "GroupBox1", {10, 57, 84, 12}, "获取任务回调：", "黑体", 12, None},
        {"TaskInterfaceEdit", "QLineEdit", "GroupBox1", {97, 51, 396, 24}, taskUrl, "Tahoma", 13, None},
        {"Label1", "QLabel", "GroupBox1", {363, 56, 30, 12}, "间隔:", "黑体", 12, Covered},
        {"setTask", "QPushButton", "GroupBox1", {517, 49, 50, 25}, "设置", "黑体", 12, None},
        {"Label3", "QLabel", "GroupBox1", {8, 84, 84, 12}, "任务结果回调：", "黑体", 12, None},
        {"TaskProcessingResultsEdit", "QLineEdit", "GroupBox1", {97, 78, 396, 24}, taskUrl, "Tahoma", 13, None},
        {"setProcessResult", "QPushButton", "GroupBox1", {517, 75, 50, 27}, "设置", "黑体", 12, None},

        {"ImgRegCallBackEdit", "LabeledEdit", "GroupBox3", {109, 30, 328, 24}, url("8888/ImgRegCallBack"), "Tahoma", 13, None},
        {"ImgBase64Enable", "QCheckBox", "GroupBox3", {442, 34, 70, 17}, "Base64", "黑体", 13, Checked},
        {"setImgRegCallBack", "QPushButton", "GroupBox3", {517, 29, 48, 25}, "设置", "黑体", 13, None},
        {"eventCallBackEdit", "LabeledEdit", "GroupBox3", {109, 56, 384, 24}, url("8888/eventCallBack"), "Tahoma", 13, None},
        {"setEventCallBack", "QPushButton", "GroupBox3", {517, 55, 48, 25}, "设置", "黑体", 13, None},
        {"QRCodeCallbackEdit", "LabeledEdit", "GroupBox3", {109, 84, 384, 24}, url("8888/QRCodeCallback"), "Tahoma", 13, None},
        {"setQRCodeCallback", "QPushButton", "GroupBox3", {517, 82, 48, 25}, "设置", "黑体", 13, None},
        {"IdentifyCallBackEdit", "LabeledEdit", "GroupBox3", {108, 114, 328, 24}, url("8888/IdentifyCallBack"), "Tahoma", 13, None},
        {"identifyBase64Enable", "QCheckBox", "GroupBox3", {442, 114, 70, 17}, "Base64", "黑体", 13, Checked},
        {"setIdentifyCallBack", "QPushButton", "GroupBox3", {517, 109, 48, 25}, "设置", "黑体", 13, None},
        {"RegisterCallbackUrlEdit", "LabeledEdit", "GroupBox3", {109, 137, 384, 24}, url("8888/RegisterCallbackUrl"), "Tahoma", 13, None},
        {"setRegisterCallbackUrl", "QPushButton", "GroupBox3", {517, 136, 48, 25}, "设置", "黑体", 13, None},
        {"Label6", "QLabel", "GroupBox3", {150, 173, 238, 13}, "说明：人像采集回调仅支持手持款设备", "黑体", 13, None},
    };
    ASSERT_EQ(std::size(rows), 37u);

    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto* control = fixture.control<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.kind);
        EXPECT_EQ(control->parentWidget()->objectName(), QLatin1String(row.parent));
        EXPECT_EQ(control->geometry(), row.geometry);
        EXPECT_EQ(textOf(control), row.text);
        EXPECT_EQ(control->font().family(), QString::fromUtf8(row.face));
        EXPECT_EQ(control->font().pixelSize(), row.pixelSize);
        EXPECT_EQ(control->font().bold(), bool(row.flags & Bold));
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(control->isEnabled());
        EXPECT_TRUE(control->toolTip().isEmpty());

        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->echoMode() == QLineEdit::Password, bool(row.flags & Masked));
            EXPECT_FALSE(edit->isReadOnly());
        }
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            EXPECT_EQ(memo->isReadOnly(), bool(row.flags & ReadOnly));
            EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            EXPECT_EQ(box->isChecked(), bool(row.flags & Checked));
            EXPECT_FALSE(box->isTristate());
        }
        if (row.flags & Covered) {
            // Seen from its container, the label's whole area belongs to the field above it.
            QWidget* container = control->parentWidget();
            EXPECT_EQ(container->childAt(control->geometry().center()), fixture.field("TaskInterfaceEdit"));
            EXPECT_TRUE(fixture.field("TaskInterfaceEdit")->geometry().contains(control->geometry()));
        }
    }
}

TEST_F(WindowLayout, LabeledEditCaptionsStandLeftOfTheirFields) {
    const struct {
        const char* edit;
        const char* caption;
        QRect geometry;
    } captions[] = {
        {"IP", "设备IP：", {4, 21, 56, 13}},
        {"pass", "当前密码：", {197, 21, 70, 13}},
        {"newPass", "新密码：", {211, 47, 56, 13}},
        {"ImgRegCallBackEdit", "设备拍照回调：", {8, 35, 98, 13}},
        {"eventCallBackEdit", "事件回调：", {36, 61, 70, 13}},
        {"QRCodeCallbackEdit", "二维码回调：", {22, 89, 84, 13}},
        {"IdentifyCallBackEdit", "识别回调：", {35, 119, 70, 13}},
        {"RegisterCallbackUrlEdit", "人像采集回调：", {8, 142, 98, 13}},
    };
    for (const auto& c : captions) {
        SCOPED_TRACE(c.edit);
        auto* edit = fixture.control<LabeledEdit>(c.edit);
        ASSERT_NE(edit, nullptr);
        QLabel* caption = edit->caption();
        EXPECT_EQ(caption->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(caption->geometry(), c.geometry);
        EXPECT_EQ(caption->parentWidget(), edit->parentWidget());
        EXPECT_EQ(caption->font().family(), QStringLiteral("黑体"));
        EXPECT_EQ(caption->font().pixelSize(), 13);
        EXPECT_TRUE(caption->isVisible());
    }
    // The caption goes wherever its field goes.
    auto* ip = fixture.control<LabeledEdit>("IP");
    ip->move(100, 40);
    EXPECT_EQ(ip->caption()->geometry(), QRect(41, 45, 56, 13));
    ip->hide();
    EXPECT_FALSE(ip->caption()->isVisible());
    ip->show();
    EXPECT_TRUE(ip->caption()->isVisible());
}

TEST_F(WindowLayout, WindowPropertiesAndFixedFrame) {
    TForm1& window = *fixture.window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("回调地址设置工具"));
    EXPECT_EQ(window.size(), QSize(592, 544));
    EXPECT_EQ(window.clientArea()->geometry(), QRect(1, 1, 590, 542));
    EXPECT_EQ(window.pos(), QPoint(0, 247));
    EXPECT_EQ(window.font().family(), QStringLiteral("黑体"));
    EXPECT_EQ(window.font().pixelSize(), 13);
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.windowIcon().actualSize(QSize(128, 128)), QSize(128, 128));
    EXPECT_TRUE(window.findChildren<QScrollArea*>().isEmpty()) << "the window itself never scrolls";

    // No button is default: Enter in a field presses nothing.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    QTest::keyClick(fixture.field("IP"), Qt::Key_Return);
    QTest::keyClick(fixture.field("IP"), Qt::Key_Escape);
    EXPECT_TRUE(fixture.transport.sent.empty());

    // A drag that resizes does not last; maximizing keeps every control in place.
    const QRect heartEditPlace = window.heartEdit->geometry();
    window.resize(700, 650);
    QTest::qWait(20);
    EXPECT_EQ(window.size(), QSize(592, 544));
    window.showMaximized();
    QTest::qWait(20);
    EXPECT_EQ(window.heartEdit->geometry(), heartEditPlace);
    EXPECT_EQ(window.clientArea()->geometry(), QRect(1, 1, 590, 542));
}

TEST_F(WindowLayout, TabVisitsTheControlsInTabOrderBothWays) {
    const char* const order[] = {
        "messageBox", "heartEdit", "setHeart", "setProcessResult", "setTask",
        "TaskInterfaceEdit", "TaskProcessingResultsEdit", "intervalEdit", "memoClear", "IP",
        "newPass", "pass", "setPassWord", "IdentifyCallBackEdit", "ImgRegCallBackEdit",
        "identifyBase64Enable", "setIdentifyCallBack", "setImgRegCallBack", "eventCallBackEdit",
        "QRCodeCallbackEdit", "setEventCallBack", "setQRCodeCallback", "ImgBase64Enable",
        "RegisterCallbackUrlEdit", "setRegisterCallbackUrl"};
    const int count = int(std::size(order));

    fixture.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.window.get()));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("messageBox"));

    for (int step = 1; step <= count; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(order[step % count]))
            << "after " << step << " Tab presses";
    }
    for (int step = 1; step <= count; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName(),
                  QLatin1String(order[(count - step) % count]))
            << "after " << step << " Shift+Tab presses";
    }
}

TEST_F(WindowLayout, TabIntoAFieldSelectsItsWholeText) {
    fixture.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.window.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), fixture.field("heartEdit"));
    EXPECT_EQ(fixture.field("heartEdit")->selectedText(), fixture.field("heartEdit")->text());
}

}  // namespace
