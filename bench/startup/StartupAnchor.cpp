// The yardstick for the tool's start-up time and memory: the smallest Qt Widgets window that
// draws Chinese in the tool's face, with a regular and a bold label, so that it pays for the CJK
// font in both weights as the tool does. measure.py runs it side by side with the tool.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("回调地址设置工具");
    w.resize(590, 542);
    QPushButton b("设置", &w);
    b.move(10, 10);
    QLabel l("未创建密码的设备：当前密码和新密码输入同样的密码即可设置初始密码", &w);
    l.setFont(QFont("黑体", 9));
    l.move(10, 50);
    QLabel bold("设置结果：", &w);
    QFont boldFace("黑体");
    boldFace.setPixelSize(11);
    boldFace.setBold(true);
    bold.setFont(boldFace);
    bold.move(10, 80);
    w.show();
    return app.exec();
}
