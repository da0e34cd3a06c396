#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "DeviceClient.h"
#include "LabeledEdit.h"
#include "testsupport/FakeTerminal.h"

using testsupport::FakeTerminal;
using testsupport::unusedLoopbackPort;

namespace {

// A window whose commands go through the real device client to a loopback port.
struct ClientWindow {
    explicit ClientWindow(std::uint16_t port) : client(fixture.boxes, port) {
        window = &fixture.open(&client);
        window->show();
        window->IP->setText(QStringLiteral("127.0.0.1"));
    }
    ~ClientWindow() { fixture.window.reset(); }  // before the client it uses goes

    WindowFixture fixture;
    DeviceClient client;
    TForm1* window = nullptr;
    RecordingBoxes& boxes = fixture.boxes;
};

}  // namespace

TEST(DeviceClient, WindowStaysLiveButTakesNoInputWhileARequestIsInFlight) {
    // Answers every connection after a pause, and counts them.
    FakeTerminal terminal({FakeTerminal::pause(std::chrono::milliseconds(400)),
                           FakeTerminal::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")},
                          {.everyConnection = true});
    ClientWindow ui(terminal.port());
    const QString urlBefore = ui.window->heartEdit->text();

    bool timerRan = false;
    Qt::CursorShape cursorDuringRequest = Qt::ArrowCursor;
    QTimer::singleShot(150, [&] {
        timerRan = true;  // the window's loop still runs: it repaints
        if (QApplication::overrideCursor()) cursorDuringRequest = QApplication::overrideCursor()->shape();
        QTest::mouseClick(ui.window->setTask, Qt::LeftButton);
        QTest::keyClick(ui.window->heartEdit, Qt::Key_Z);
        ui.window->close();
    });
    QTest::mouseClick(ui.window->setHeart, Qt::LeftButton);

    EXPECT_TRUE(timerRan);
    EXPECT_EQ(cursorDuringRequest, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor ends with the request";
    EXPECT_EQ(terminal.connections(), 1) << "no second command started meanwhile";
    EXPECT_EQ(ui.window->heartEdit->text(), urlBefore);
    EXPECT_TRUE(ui.window->isVisible()) << "a close during the request is refused";
    EXPECT_EQ(ui.window->messageBox->toPlainText(), QStringLiteral("ok\n心跳回调地址设置成功\n"));
    EXPECT_TRUE(ui.boxes.shown.empty());
}

TEST(DeviceClient, AFailedRequestShowsItsMessageThenLogsTheFailure) {
    ClientWindow ui(unusedLoopbackPort());
    QTest::mouseClick(ui.window->setRegisterCallbackUrl, Qt::LeftButton);
    ASSERT_EQ(ui.boxes.shown.size(), 1u);
    EXPECT_EQ(ui.boxes.shown[0].kind, ShownBox::Kind::Plain);
    EXPECT_EQ(ui.boxes.shown[0].text,
              QStringLiteral("Socket Error # 10061\r\nConnection refused.\n连接失败,请确认设备是否在同一网络内"));
    EXPECT_EQ(ui.window->messageBox->toPlainText(), QStringLiteral("接口设置失败\n"));
}
