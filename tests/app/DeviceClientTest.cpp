#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "BusyRequestScope.h"
#include "DeviceClient.h"
#include "LabeledEdit.h"
#include "testsupport/FakeTerminal.h"

using testsupport::FakeTerminal;
using testsupport::unusedLoopbackPort;

namespace {

// A window whose commands go through the real device client to a loopback port.
struct ClientWindow {
    explicit ClientWindow(std::uint16_t port, std::chrono::seconds deadline = std::chrono::seconds(60))
        : client(fixture.boxes, port, deadline) {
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
    });
    QTest::mouseClick(ui.window->setHeart, Qt::LeftButton);

    EXPECT_TRUE(timerRan);
    EXPECT_EQ(cursorDuringRequest, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor ends with the request";
    EXPECT_EQ(terminal.connections(), 1) << "no second command started meanwhile";
    EXPECT_EQ(ui.window->heartEdit->text(), urlBefore);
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

// The window can be closed while a request runs: the request is given up
// without a message, and the close saves what was typed as any close does.
TEST(DeviceClient, ClosingTheWindowDuringARequestStopsItAndSaves) {
    FakeTerminal terminal({FakeTerminal::awaitClientClose()});
    ClientWindow ui(terminal.port());
    ui.window->eventCallBackEdit->setText(QStringLiteral("http://typed/event"));

    bool closedAtOnce = true;
    QTimer::singleShot(200, [&] {
        closedAtOnce = ui.window->close();
        // Asked again, as an impatient operator does: still one close.
        ui.window->close();
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(ui.window->setHeart, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 2000) << "the command returned once the close came";
    EXPECT_FALSE(closedAtOnce) << "the close waits until the command has returned";

    QTRY_VERIFY_WITH_TIMEOUT(!ui.window->isVisible(), 2000);
    EXPECT_TRUE(ui.boxes.shown.empty()) << "a stopped request shows no failure";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QFile saved(QString::fromStdString(ui.fixture.configFile()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("事件回调=http://typed/event")));
}

// A terminal that sends its answer one byte at a time, each well within the
// read time-out, is given up at the overall deadline.
TEST(DeviceClient, ATricklingAnswerEndsAtTheDeadline) {
    FakeTerminal::Script trickle;
    for (const char byte : std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) {
        trickle.push_back(FakeTerminal::send(std::string(1, byte)));
        trickle.push_back(FakeTerminal::pause(std::chrono::milliseconds(150)));
    }
    FakeTerminal terminal(trickle);
    ClientWindow ui(terminal.port(), std::chrono::seconds(1));

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(ui.window->setHeart, Qt::LeftButton);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 3000) << "the whole answer would take 6 s";
    ASSERT_EQ(ui.boxes.shown.size(), 1u);
    EXPECT_EQ(ui.boxes.shown[0].kind, ShownBox::Kind::Plain);
    EXPECT_EQ(ui.window->messageBox->toPlainText(), QStringLiteral("接口设置失败\n"));
}

// While busy, every key is swallowed but Alt+F4, which the system turns into a close.
TEST(BusyRequestScope, LetsOnlyAltF4ThroughOfTheKeys) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool reachesTheWindow;
    };
    const Case cases[] = {
        {Qt::Key_F4, Qt::AltModifier, true},
        {Qt::Key_F4, Qt::NoModifier, false},
        {Qt::Key_X, Qt::AltModifier, false},
        {Qt::Key_Return, Qt::NoModifier, false},
    };
    QLineEdit field;
    struct Recorder : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) ++keys;
            return false;
        }
    } recorder;
    field.installEventFilter(&recorder);
    int closeRequests = 0;
    BusyRequestScope busy([&] { ++closeRequests; });
    for (const Case& c : cases) {
        recorder.keys = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&field, &press);
        EXPECT_EQ(recorder.keys == 1, c.reachesTheWindow) << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
    EXPECT_EQ(closeRequests, 0);
}
