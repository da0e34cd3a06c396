#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

class WindowHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.open();
        fixture.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.window.get()));
        fixture.field("IP")->setText(QStringLiteral("127.0.0.1"));
    }
    void click(const char* button) { QTest::mouseClick(fixture.control<QPushButton>(button), Qt::LeftButton); }

    WindowFixture fixture;
};


TEST_F(WindowHandlers, EachButtonSendsItsCommandFromTheCurrentFields) {
    const std::string pass = CALLBACKSETUP_DEFAULT_DEVICE_PASSWORD;
    const std::string host = "http://192.168.1.200:";
    const struct {
        const char* button;
        const char* method;
        const char* path;
        commands::ParamList params;
    } cases[] = {
        {"setPassWord", "POST", "setPassWord", {"oldPass=" + pass, "newPass=" + pass}},
        {"setHeart", "POST", "setDeviceHeartBeat", {"pass=" + pass, "url=" + host + "8888/HeartBeat", "interval=10"}},
        {"setTask", "POST", "setTaskInterfaceAddress", {"pass=" + pass, "url=" + host + "9999/setTaskProcessingResultsAddress"}},
        {"setProcessResult", "POST", "setTaskProcessingResultsAddress", {"pass=" + pass, "url=" + host + "9999/setTaskProcessingResultsAddress"}},
        {"setImgRegCallBack", "POST", "setImgRegCallBack", {"pass=" + pass, "url=" + host + "8888/ImgRegCallBack", "base64Enable=2"}},
        {"setEventCallBack", "POST", "device/eventCallBack", {"pass=" + pass, "url=" + host + "8888/eventCallBack"}},
        {"setQRCodeCallback", "POST", "device/setQRCodeCallback", {"pass=" + pass, "url=" + host + "8888/QRCodeCallback"}},
        {"setIdentifyCallBack", "POST", "setIdentifyCallBack", {"pass=" + pass, "callbackUrl=" + host + "8888/IdentifyCallBack", "base64Enable=2"}},
        {"setRegisterCallbackUrl", "PUT", "setRegisterCallbackUrl", {"pass=" + pass, "url=" + host + "8888/RegisterCallbackUrl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        fixture.transport.sent.clear();
        click(c.button);
        ASSERT_EQ(fixture.transport.sent.size(), 1u);
        const SentRequest& sent = fixture.transport.sent.front();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.paramList, c.params);
        EXPECT_EQ(sent.deviceIp, "127.0.0.1");
    }

    // The fields are read at the click, as they stand, including the unchecked switches.
    fixture.field("pass")->setText(QStringLiteral("新 pass"));
    fixture.field("IdentifyCallBackEdit")->setText(QStringLiteral(" http://cb/识别?a=1&b=2 "));
    fixture.box("identifyBase64Enable")->setChecked(false);
    fixture.box("ImgBase64Enable")->setChecked(false);
    fixture.transport.sent.clear();
    click("setIdentifyCallBack");
    click("setImgRegCallBack");
    ASSERT_EQ(fixture.transport.sent.size(), 2u);
    EXPECT_EQ(fixture.transport.sent[0].paramList,
              (commands::ParamList{"pass=新 pass", "callbackUrl= http://cb/识别?a=1&b=2 ", "base64Enable=1"}));
    EXPECT_EQ(fixture.transport.sent[1].paramList.back(), "base64Enable=1");
}

TEST_F(WindowHandlers, AnswersAreLoggedAsEntriesInClickOrder) {
    const struct {
        const char* answer;
        const char* logAfter;
    } cases[] = {
        {"{\"success\":true}", "{\"success\":true}\n心跳回调地址设置成功\n"},
        {"", "接口设置失败\n"},
        {"line one\r\nline two", "line one\nline two\n心跳回调地址设置成功\n"},
        {"ends in a break\r\n", "ends in a break\n\n心跳回调地址设置成功\n"},
        {" ", " \n心跳回调地址设置成功\n"},
        {"{\"success\":false,\"msg\":\"密码错误\"}", "{\"success\":false,\"msg\":\"密码错误\"}\n心跳回调地址设置失败\n"},
        // Refusals in bodies with small faults are failures too.
        {"{\"success\":\"false\"}", "{\"success\":\"false\"}\n心跳回调地址设置失败\n"},
        {"{\"success\":0}", "{\"success\":0}\n心跳回调地址设置失败\n"},
        {"{\"success\":false,\"msg\":\"密码错误\",}", "{\"success\":false,\"msg\":\"密码错误\",}\n心跳回调地址设置失败\n"},
        {"{\"success\":false,\"msg\":\"a\tb\"}", "{\"success\":false,\"msg\":\"a\tb\"}\n心跳回调地址设置失败\n"},
        {"{\"success\":false} ok", "{\"success\":false} ok\n心跳回调地址设置失败\n"},
        // Answers that confirm nothing keep the success entry.
        {"<html><body>login</body></html>", "<html><body>login</body></html>\n心跳回调地址设置成功\n"},
        {"error", "error\n心跳回调地址设置成功\n"},
        {"{\"code\":401}", "{\"code\":401}\n心跳回调地址设置成功\n"},
        {"{\"succ", "{\"succ\n心跳回调地址设置成功\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        fixture.window->messageBox->clear();
        fixture.transport.answer = c.answer;
        click("setHeart");
        EXPECT_EQ(fixture.log(), QString::fromUtf8(c.logAfter));
    }

    fixture.window->messageBox->clear();
    fixture.transport.answer = "A";
    click("setTask");
    fixture.transport.answer = "";
    click("setRegisterCallbackUrl");
    fixture.transport.answer = "B";
    click("setPassWord");
    EXPECT_EQ(fixture.log(), QStringLiteral("A\n任务回调地址设置成功\n接口设置失败\nB\n密码设置成功\n"));
    EXPECT_TRUE(fixture.boxes.shown.empty());
}

TEST_F(WindowHandlers, HeartbeatIntervalIsCheckedBeforeAnythingIsSent) {
    const struct {
        const char* interval;
        ShownBox::Kind box;
        const char* message;
    } refused[] = {
        {"0", ShownBox::Kind::Plain, "心跳间隔时间错误,请输入1-3600整数"},
        {"3601", ShownBox::Kind::Plain, "心跳间隔时间错误,请输入1-3600整数"},
        {"", ShownBox::Kind::Error, "'''' is not a valid integer value."},
        {"12345678901", ShownBox::Kind::Error, "''12345678901'' is not a valid integer value."},
        {"abc", ShownBox::Kind::Error, "''abc'' is not a valid integer value."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.interval);
        fixture.boxes.shown.clear();
        fixture.field("intervalEdit")->setText(QString::fromUtf8(c.interval));
        click("setHeart");
        EXPECT_TRUE(fixture.transport.sent.empty());
        EXPECT_TRUE(fixture.log().isEmpty());
        ASSERT_EQ(fixture.boxes.shown.size(), 1u);
        EXPECT_EQ(fixture.boxes.shown[0].kind, c.box);
        EXPECT_EQ(fixture.boxes.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(fixture.window->isVisible());
    }

    fixture.field("intervalEdit")->setText(QStringLiteral(" 0010"));
    click("setHeart");
    ASSERT_EQ(fixture.transport.sent.size(), 1u);
    EXPECT_EQ(fixture.transport.sent[0].paramList.back(), "interval= 0010");
}

TEST_F(WindowHandlers, ErrorEscapingAHandlerGoesToTheErrorBoxAndTheToolGoesOn) {
    fixture.transport.throwOnSend = true;
    click("setEventCallBack");
    ASSERT_EQ(fixture.boxes.shown.size(), 1u);
    EXPECT_EQ(fixture.boxes.shown[0].kind, ShownBox::Kind::Error);
    EXPECT_EQ(fixture.boxes.shown[0].text, QStringLiteral("transport broke."));
    EXPECT_TRUE(fixture.log().isEmpty()) << "the abandoned handler wrote nothing";
    EXPECT_TRUE(fixture.window->isVisible());

    fixture.transport.throwOnSend = false;
    fixture.transport.answer = "ok";
    click("setEventCallBack");
    EXPECT_EQ(fixture.log(), QStringLiteral("ok\n事件回调地址设置成功\n"));
}

TEST_F(WindowHandlers, ClearEmptiesTheLogOrSaysItIsAlreadyEmpty) {
    click("memoClear");
    click("memoClear");
    EXPECT_EQ(fixture.boxes.texts(), QStringList({"清理已完毕", "清理已完毕"}));
    EXPECT_EQ(fixture.boxes.shown[0].kind, ShownBox::Kind::Plain);
    EXPECT_TRUE(fixture.log().isEmpty());

    fixture.boxes.shown.clear();
    click("setHeart");
    click("setTask");
    ASSERT_FALSE(fixture.log().isEmpty());
    click("memoClear");
    EXPECT_TRUE(fixture.log().isEmpty());
    EXPECT_TRUE(fixture.boxes.shown.empty()) << "clearing a filled log says nothing";
    click("memoClear");
    EXPECT_EQ(fixture.boxes.texts(), QStringList({"清理已完毕"}));
}

TEST_F(WindowHandlers, IntervalFieldTakesOnlyDigitsAndBackspaceFromTyping) {
    QLineEdit* interval = fixture.field("intervalEdit");
    QApplication::clipboard()->setText(QStringLiteral("9x9"));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* textAfter;  // typed into "12" with the cursor at its end
        bool refused;
        bool selectAllFirst = false;
    } keys[] = {
        {Qt::Key_5, Qt::NoModifier, "125", false},
        {Qt::Key_0, Qt::NoModifier, "120", false},
        {Qt::Key_Backspace, Qt::NoModifier, "1", false},
        {Qt::Key_A, Qt::NoModifier, "12", true},
        {Qt::Key_Space, Qt::NoModifier, "12", true},
        {Qt::Key_Plus, Qt::NoModifier, "12", true},
        {Qt::Key_Minus, Qt::NoModifier, "12", true},
        {Qt::Key_Return, Qt::NoModifier, "12", true},
        {Qt::Key_V, Qt::ControlModifier, "12", true},  // no paste
        {Qt::Key_X, Qt::ControlModifier, "12", true, true},  // no cut
        {Qt::Key_C, Qt::ControlModifier, "12", true, true},  // no copy
        {Qt::Key_Left, Qt::NoModifier, "12", false},
        {Qt::Key_Delete, Qt::NoModifier, "12", false},
        {Qt::Key_Insert, Qt::ShiftModifier, "129x9", false},  // pasting by Shift+Insert is not filtered
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        fixture.boxes.shown.clear();
        interval->setText(QStringLiteral("12"));
        interval->setFocus();
        if (k.selectAllFirst)
            interval->selectAll();
        else
            interval->end(false);
        QTest::keyClick(interval, k.key, k.modifiers);
        EXPECT_EQ(interval->text(), QString::fromUtf8(k.textAfter));
        if (!k.refused) {
            EXPECT_TRUE(fixture.boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(fixture.boxes.shown.size(), 1u);
        const ShownBox& box = fixture.boxes.shown[0];
        EXPECT_EQ(box.kind, ShownBox::Kind::System);
        EXPECT_EQ(box.text, QStringLiteral("只能输入整数字符！"));
        EXPECT_EQ(box.caption, QStringLiteral("提示"));
        EXPECT_EQ(box.icon, ModalBoxes::Icon::Information);
        EXPECT_EQ(box.buttons, ModalBoxes::Buttons::OkCancel);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("9x9")) << "Ctrl+C and Ctrl+X copied nothing";

    // Cancel drops the character just as OK does.
    fixture.boxes.nextAnswer = ModalBoxes::Answer::Cancel;
    interval->setText(QStringLiteral("7"));
    interval->end(false);
    QTest::keyClick(interval, Qt::Key_B);
    EXPECT_EQ(interval->text(), QStringLiteral("7"));
}

}  // namespace
