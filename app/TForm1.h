#pragma once
#include <QWidget>
#include <functional>
#include <string>

#include "commands/SettingCommands.h"
#include "settings/SettingsEditor.h"
#include "settings/SettingsFile.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class LabeledEdit;
class ModalBoxes;

// What the close handler may decide; any action but caNone lets the window close.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// What the window talks to outside itself; tests replace each of them.
struct TForm1Services {
    ModalBoxes& boxes;
    commands::DeviceTransport& transport;
    settings::PasswordProtector& protector;
    std::function<std::string()> configPath;
};

// The main window: 37 controls at fixed places, 13 handlers.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int clientWidth = 590;
    static constexpr int clientHeight = 542;
    static constexpr int borderWidth = 1;

    explicit TForm1(TForm1Services services, QWidget* parent = nullptr);

    // Controls, in declaration order.
    QLineEdit* heartEdit;
    QLabel* DI1;
    QLineEdit* TaskProcessingResultsEdit;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* setHeart;
    QPushButton* setTask;
    QPushButton* setProcessResult;
    QLineEdit* TaskInterfaceEdit;
    QPlainTextEdit* messageBox;
    QLabel* Label8;
    QGroupBox* GroupBox1;
    QPushButton* memoClear;
    QLabel* Label1;
    QLabel* Label7;
    QLineEdit* intervalEdit;
    QGroupBox* GroupBox2;
    LabeledEdit* IP;
    LabeledEdit* newPass;
    LabeledEdit* pass;
    QPushButton* setPassWord;
    QLabel* Label4;
    QGroupBox* GroupBox3;
    LabeledEdit* IdentifyCallBackEdit;
    LabeledEdit* ImgRegCallBackEdit;
    QCheckBox* identifyBase64Enable;
    QPushButton* setIdentifyCallBack;
    QPushButton* setImgRegCallBack;
    LabeledEdit* eventCallBackEdit;
    LabeledEdit* QRCodeCallbackEdit;
    QLabel* Label5;
    QPushButton* setEventCallBack;
    QPushButton* setQRCodeCallback;
    QCheckBox* ImgBase64Enable;
    LabeledEdit* RegisterCallbackUrlEdit;
    QPushButton* setRegisterCallbackUrl;
    QLabel* Label6;

    // Handlers, in declaration order. Each receives the control that raised its event.
    void setHeartClick(QObject* Sender);
    void setTaskClick(QObject* Sender);
    void setProcessResultClick(QObject* Sender);
    void memoClearClick(QObject* Sender);
    void intervalEditKeyPress(QObject* Sender, char16_t& Key);
    void setPassWordClick(QObject* Sender);
    void setImgRegCallBackClick(QObject* Sender);
    void setEventCallBackClick(QObject* Sender);
    void setQRCodeCallbackClick(QObject* Sender);
    void setIdentifyCallBackClick(QObject* Sender);
    void setRegisterCallbackUrlClick(QObject* Sender);
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);

    // The client area inside the 1 px border; the window-level controls' container.
    QWidget* clientArea() const { return client_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createConnectionGroup();
    void createHeartbeatGroup();
    void createCallbackGroup();
    void createLogArea();
    void setTabOrder();
    void bindEvents();

    // Runs a handler; an error escaping it goes to the error box and the tool goes on.
    void runGuarded(const std::function<void()>& handler);
    void runSettingCommand(const std::string& button);
    void appendLogEntry(const std::string& entry);

    settings::FieldSource settingsFields();

    TForm1Services services_;
    // What config.ini held when the window opened; the close writes only what changed since.
    settings::SettingsEditor configEditor_;
    QWidget* client_ = nullptr;
};

// The one main window, set by start-up when it creates the window.
extern TForm1* Form1;
