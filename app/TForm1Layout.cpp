// The window's controls: places, sizes, texts, fonts and the Tab order.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "LabeledEdit.h"
#include "TForm1.h"

namespace {

// Layout defaults: the terminal to set up and the operator's callback server,
// two hosts on the installer's local network.
const QString defaultDeviceIp = QStringLiteral("192.168.1.100");
const QString callbackHost = QStringLiteral("192.168.1.200");
const QString defaultPassword = QStringLiteral(CALLBACKSETUP_DEFAULT_DEVICE_PASSWORD);

QString callbackUrl(int port, const char* path) {
    return QStringLiteral("http://%1:%2%3").arg(callbackHost).arg(port).arg(QLatin1String(path));
}

// The faces the layout names, followed by CJK faces that Linux desktops have,
// so the Chinese texts render where the named faces are missing. Faces that
// draw every weight from one file come first: the bold controls then take
// their bold from the same face as the rest, and the window loads one CJK font
// file instead of a regular and a bold one (several MB each).
QFont layoutFont(const QString& face, int pixelHeight, bool bold = false) {
    QFont font;
    font.setFamilies({face, QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QFont heiti(int pixelHeight, bool bold = false) {
    return layoutFont(QStringLiteral("黑体"), pixelHeight, bold);
}

QFont tahoma(int pixelHeight) { return layoutFont(QStringLiteral("Tahoma"), pixelHeight); }

// Every control with a font of its own gets it before its text: an edit or a
// group box measures and lays out its text at once, and again at each font
// change, so a text set first would be laid out twice.
template <typename Control>
Control* place(Control* control, const char* name, const QFont& font, QRect geometry) {
    control->setObjectName(QLatin1String(name));
    control->setFont(font);
    control->setGeometry(geometry);
    return control;
}

QLabel* label(QWidget* container, const char* name, const QFont& font, const QString& text,
              QRect geometry) {
    auto* result = place(new QLabel(container), name, font, geometry);
    result->setText(text);
    return result;
}

QLineEdit* edit(QWidget* container, const char* name, const QFont& font, const QString& text,
                QRect geometry) {
    auto* result = place(new QLineEdit(container), name, font, geometry);
    result->setText(text);
    return result;
}

LabeledEdit* labeledEdit(QWidget* container, const char* name, const QString& caption,
                         const QString& text, QRect geometry,
                         QLineEdit::EchoMode echo = QLineEdit::Normal) {
    auto* result = new LabeledEdit(QLatin1String(name), caption, container);
    result->setFont(tahoma(13));
    result->setEchoMode(echo);
    result->setText(text);
    result->setGeometry(geometry);
    return result;
}

QPushButton* button(QWidget* container, const char* name, const QFont& font, const QString& caption,
                    QRect geometry) {
    auto* result = place(new QPushButton(container), name, font, geometry);
    result->setText(caption);
    result->setFocusPolicy(Qt::StrongFocus);
    result->setAutoDefault(false);
    return result;
}

QCheckBox* base64Box(QWidget* container, const char* name, QRect geometry) {
    auto* result = place(new QCheckBox(container), name, heiti(13), geometry);
    result->setText(QStringLiteral("Base64"));
    result->setChecked(true);
    result->setFocusPolicy(Qt::StrongFocus);
    return result;
}

// A group box without a font of its own takes the window's.
QGroupBox* groupBox(QWidget* container, const char* name, const QString& caption, QRect geometry,
                    const QFont* ownFont = nullptr) {
    auto* result = new QGroupBox(container);
    result->setObjectName(QLatin1String(name));
    if (ownFont) result->setFont(*ownFont);
    result->setGeometry(geometry);
    result->setTitle(caption);
    return result;
}

}  // namespace

void TForm1::createControls() {
    setFont(heiti(13));
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("clientArea"));
    client_->setGeometry(borderWidth, borderWidth, clientWidth, clientHeight);

    createConnectionGroup();
    createHeartbeatGroup();
    createCallbackGroup();
    createLogArea();
    setTabOrder();
}

void TForm1::createConnectionGroup() {
    const QFont heiti13 = heiti(13);
    GroupBox2 = groupBox(client_, "GroupBox2", QStringLiteral("设备连接"), {8, 8, 577, 89}, &heiti13);

    IP = labeledEdit(GroupBox2, "IP", QStringLiteral("设备IP："), defaultDeviceIp, {63, 16, 121, 24});
    pass = labeledEdit(GroupBox2, "pass", QStringLiteral("当前密码："), defaultPassword,
                       {270, 16, 121, 24}, QLineEdit::Password);
    newPass = labeledEdit(GroupBox2, "newPass", QStringLiteral("新密码："), defaultPassword,
                          {270, 42, 121, 24}, QLineEdit::Password);

    setPassWord = button(GroupBox2, "setPassWord", heiti13, QStringLiteral("设置密码"), {397, 26, 75, 27});

    Label5 = label(GroupBox2, "Label5", heiti13,
                   QStringLiteral("未创建密码的设备：当前密码和新密码输入同样的密码即可设置初始密码"),
                   {66, 70, 448, 13});
    // Red behind the text, as the classic look draws it; with visual styles
    // on, labels are transparent, so the colour is kept but not filled.
    QPalette redBackground = Label5->palette();
    redBackground.setColor(QPalette::Window, Qt::red);
    Label5->setPalette(redBackground);
}

void TForm1::createHeartbeatGroup() {
    const QFont heiti12 = heiti(12);
    const QFont url = tahoma(13);
    GroupBox1 = groupBox(client_, "GroupBox1", QStringLiteral("心跳机制地址"), {8, 99, 577, 117}, &heiti12);

    DI1 = label(GroupBox1, "DI1", heiti12, QStringLiteral("心跳回调地址："), {11, 31, 84, 12});
    heartEdit = edit(GroupBox1, "heartEdit", url, callbackUrl(8888, "/HeartBeat"), {98, 23, 321, 24});
    Label4 = label(GroupBox1, "Label4", heiti12, QStringLiteral("间隔"), {425, 32, 24, 12});
    intervalEdit = edit(GroupBox1, "intervalEdit", heiti12, QStringLiteral("10"), {456, 28, 34, 20});
    Label7 = label(GroupBox1, "Label7", heiti12, QStringLiteral("秒"), {497, 32, 12, 12});
    setHeart = button(GroupBox1, "setHeart", heiti12, QStringLiteral("设置"), {517, 24, 50, 25});

    Label2 = label(GroupBox1, "Label2", heiti12, QStringLiteral("获取任务回调："), {10, 57, 84, 12});
    const QString taskUrl = callbackUrl(9999, "/setTaskProcessingResultsAddress");
    TaskInterfaceEdit = edit(GroupBox1, "TaskInterfaceEdit", url, taskUrl, {97, 51, 396, 24});
    // An old label that lies wholly under the task field and is never seen.
    Label1 = label(GroupBox1, "Label1", heiti12, QStringLiteral("间隔:"), {363, 56, 30, 12});
    Label1->stackUnder(TaskInterfaceEdit);
    setTask = button(GroupBox1, "setTask", heiti12, QStringLiteral("设置"), {517, 49, 50, 25});

    Label3 = label(GroupBox1, "Label3", heiti12, QStringLiteral("任务结果回调："), {8, 84, 84, 12});
    TaskProcessingResultsEdit =
        edit(GroupBox1, "TaskProcessingResultsEdit", url, taskUrl, {97, 78, 396, 24});
    setProcessResult =
        button(GroupBox1, "setProcessResult", heiti12, QStringLiteral("设置"), {517, 75, 50, 27});

    // Typed characters reach the key filter as key presses, not as input-method text.
    intervalEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TForm1::createCallbackGroup() {
    const QFont heiti13 = heiti(13);
    GroupBox3 = groupBox(client_, "GroupBox3", QStringLiteral("人脸终端回调设置"), {8, 213, 577, 199});

    ImgRegCallBackEdit = labeledEdit(GroupBox3, "ImgRegCallBackEdit", QStringLiteral("设备拍照回调："),
                                     callbackUrl(8888, "/ImgRegCallBack"), {109, 30, 328, 24});
    ImgBase64Enable = base64Box(GroupBox3, "ImgBase64Enable", {442, 34, 70, 17});
    setImgRegCallBack =
        button(GroupBox3, "setImgRegCallBack", heiti13, QStringLiteral("设置"), {517, 29, 48, 25});

    eventCallBackEdit = labeledEdit(GroupBox3, "eventCallBackEdit", QStringLiteral("事件回调："),
                                    callbackUrl(8888, "/eventCallBack"), {109, 56, 384, 24});
    setEventCallBack =
        button(GroupBox3, "setEventCallBack", heiti13, QStringLiteral("设置"), {517, 55, 48, 25});

    QRCodeCallbackEdit = labeledEdit(GroupBox3, "QRCodeCallbackEdit", QStringLiteral("二维码回调："),
                                     callbackUrl(8888, "/QRCodeCallback"), {109, 84, 384, 24});
    setQRCodeCallback =
        button(GroupBox3, "setQRCodeCallback", heiti13, QStringLiteral("设置"), {517, 82, 48, 25});

    IdentifyCallBackEdit = labeledEdit(GroupBox3, "IdentifyCallBackEdit", QStringLiteral("识别回调："),
                                       callbackUrl(8888, "/IdentifyCallBack"), {108, 114, 328, 24});
    identifyBase64Enable = base64Box(GroupBox3, "identifyBase64Enable", {442, 114, 70, 17});
    setIdentifyCallBack =
        button(GroupBox3, "setIdentifyCallBack", heiti13, QStringLiteral("设置"), {517, 109, 48, 25});

    RegisterCallbackUrlEdit =
        labeledEdit(GroupBox3, "RegisterCallbackUrlEdit", QStringLiteral("人像采集回调："),
                    callbackUrl(8888, "/RegisterCallbackUrl"), {109, 137, 384, 24});
    setRegisterCallbackUrl =
        button(GroupBox3, "setRegisterCallbackUrl", heiti13, QStringLiteral("设置"), {517, 136, 48, 25});

    Label6 = label(GroupBox3, "Label6", heiti13, QStringLiteral("说明：人像采集回调仅支持手持款设备"),
                   {150, 173, 238, 13});
}

void TForm1::createLogArea() {
    memoClear = button(client_, "memoClear", heiti(13, true), QStringLiteral("Clear"), {71, 411, 75, 25});
    Label8 = label(client_, "Label8", heiti(11, true), QStringLiteral("设置结果："), {8, 418, 65, 11});

    messageBox = place(new QPlainTextEdit(client_), "messageBox", tahoma(11), {5, 442, 577, 103});
    messageBox->setReadOnly(true);
    // Read-only, but the operator can still select and copy with mouse and keys.
    messageBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    messageBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    messageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    messageBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    messageBox->setTabChangesFocus(true);
    messageBox->setFocusPolicy(Qt::StrongFocus);
}

void TForm1::setTabOrder() {
    // Within each container by tab index, a group's controls at the group's turn.
    QWidget* const order[] = {
        messageBox,        heartEdit,           setHeart,
        setProcessResult,  setTask,             TaskInterfaceEdit,
        TaskProcessingResultsEdit, intervalEdit, memoClear,
        IP,                newPass,             pass,
        setPassWord,       IdentifyCallBackEdit, ImgRegCallBackEdit,
        identifyBase64Enable, setIdentifyCallBack, setImgRegCallBack,
        eventCallBackEdit, QRCodeCallbackEdit,  setEventCallBack,
        setQRCodeCallback, ImgBase64Enable,     RegisterCallbackUrlEdit,
        setRegisterCallbackUrl};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
