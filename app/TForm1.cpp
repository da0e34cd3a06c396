#include "TForm1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include "ApplicationTitle.h"
#include "ModalBoxes.h"
#include "WindowFrameRules.h"
#include "commands/LogAndKeys.h"

TForm1* Form1 = nullptr;

// The icons are compiled into the app library; a static library has to ask for them.
static void loadAppResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The field values the commands read, looked up by control name.
class WindowFields : public commands::FieldValues {
public:
    explicit WindowFields(const QWidget& window) : window_(window) {}

    std::string text(const std::string& control) const override {
        const auto* field = window_.findChild<QLineEdit*>(QString::fromStdString(control));
        return field ? field->text().toStdString() : std::string();
    }

    bool checked(const std::string& control) const override {
        const auto* box = window_.findChild<QCheckBox*>(QString::fromStdString(control));
        return box && box->isChecked();
    }

private:
    const QWidget& window_;
};

// The character a key press types, as a UTF-16 code unit; 0 for keys that type none.
char16_t typedCharacter(const QKeyEvent& key) {
    const auto modifiers = key.modifiers();
    // Ctrl+letter types a control character (Ctrl+V is 22), whatever text the platform reports.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) &&
        key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return static_cast<char16_t>(key.key() - Qt::Key_A + 1);
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) return 0;  // moves the focus
    const QString text = key.text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

// The window's icon, read by the built-in PNG reader. A reader left to find the
// format itself loads every image-format plugin first, which costs the start
// a few milliseconds.
QIcon windowIconPicture() {
    QImageReader reader(QStringLiteral(":/icons/window.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

QSize designedWindowSize() {
    return {TForm1::clientWidth + 2 * TForm1::borderWidth, TForm1::clientHeight + 2 * TForm1::borderWidth};
}

}  // namespace

TForm1::TForm1(TForm1Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), configEditor_(services_.protector, settingsFields()) {
    loadAppResources();
    setWindowTitle(QStringLiteral("回调地址设置工具"));
    setWindowIcon(windowIconPicture());
    resize(designedWindowSize());
    setMinimumSize(designedWindowSize());
    move(0, 247);

    createControls();
    bindEvents();
    messageBox->setFocus(Qt::OtherFocusReason);

    runGuarded([this] { FormCreate(this); });
}

void TForm1::bindEvents() {
    const std::pair<QPushButton*, void (TForm1::*)(QObject*)> clicks[] = {
        {setPassWord, &TForm1::setPassWordClick},
        {setHeart, &TForm1::setHeartClick},
        {setTask, &TForm1::setTaskClick},
        {setProcessResult, &TForm1::setProcessResultClick},
        {setImgRegCallBack, &TForm1::setImgRegCallBackClick},
        {setEventCallBack, &TForm1::setEventCallBackClick},
        {setQRCodeCallback, &TForm1::setQRCodeCallbackClick},
        {setIdentifyCallBack, &TForm1::setIdentifyCallBackClick},
        {setRegisterCallbackUrl, &TForm1::setRegisterCallbackUrlClick},
        {memoClear, &TForm1::memoClearClick},
    };
    for (const auto& [button, handler] : clicks) {
        connect(button, &QPushButton::clicked, this,
                [this, button = button, handler = handler] {
                    runGuarded([&] { (this->*handler)(button); });
                });
    }
    intervalEdit->installEventFilter(this);
}

void TForm1::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        services_.boxes.showError(withClosingFullStop(QString::fromUtf8(error.what())));
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == intervalEdit && event->type() == QEvent::KeyPress) {
        char16_t key = typedCharacter(*static_cast<QKeyEvent*>(event));
        if (key == 0) return false;
        runGuarded([&] { intervalEditKeyPress(intervalEdit, key); });
        return key == 0;  // a dropped character never reaches the field
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    runGuarded([&] { FormClose(this, action); });
    if (action == TCloseAction::caNone)
        event->ignore();
    else
        event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A fixed frame: maximizing enlarges the window, dragging an edge does not
    // last. Where the window manager owns the frame, undo a drag here.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        size() != designedWindowSize())
        QTimer::singleShot(0, this, [this] {
            if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
                resize(designedWindowSize());
        });
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    return handleNativeFrameMessage(message, result) || QWidget::nativeEvent(eventType, message, result);
}

void TForm1::runSettingCommand(const std::string& button) {
    const WindowFields fields(*this);
    const commands::CommandRun run =
        commands::runCommand(commands::commandForButton(button), fields, services_.transport);
    if (run.plainMessage) services_.boxes.showPlain(QString::fromStdString(*run.plainMessage));
    if (run.logEntry) appendLogEntry(*run.logEntry);
}

void TForm1::appendLogEntry(const std::string& entry) {
    // One entry, followed by a line break; the terminal's own line breaks stay.
    QString text = QString::fromStdString(entry);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QTextCursor end(messageBox->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text + u'\n');
    messageBox->verticalScrollBar()->setValue(messageBox->verticalScrollBar()->maximum());
}

void TForm1::setHeartClick(QObject*) { runSettingCommand("setHeart"); }
void TForm1::setTaskClick(QObject*) { runSettingCommand("setTask"); }
void TForm1::setProcessResultClick(QObject*) { runSettingCommand("setProcessResult"); }
void TForm1::setPassWordClick(QObject*) { runSettingCommand("setPassWord"); }
void TForm1::setImgRegCallBackClick(QObject*) { runSettingCommand("setImgRegCallBack"); }
void TForm1::setEventCallBackClick(QObject*) { runSettingCommand("setEventCallBack"); }
void TForm1::setQRCodeCallbackClick(QObject*) { runSettingCommand("setQRCodeCallback"); }
void TForm1::setIdentifyCallBackClick(QObject*) { runSettingCommand("setIdentifyCallBack"); }
void TForm1::setRegisterCallbackUrlClick(QObject*) { runSettingCommand("setRegisterCallbackUrl"); }

void TForm1::memoClearClick(QObject*) {
    if (commands::clearShowsMessage(messageBox->toPlainText().toStdString())) {
        services_.boxes.showPlain(QString::fromUtf8(commands::msgLogAlreadyClear));
        return;
    }
    messageBox->clear();
}

void TForm1::intervalEditKeyPress(QObject*, char16_t& Key) {
    if (commands::intervalKeyAccepted(Key)) return;
    services_.boxes.showSystem(QString::fromUtf8(commands::msgOnlyDigits),
                               QString::fromUtf8(commands::msgOnlyDigitsCaption),
                               ModalBoxes::Icon::Information, ModalBoxes::Buttons::OkCancel);
    Key = 0;  // whichever button closed the box
}
