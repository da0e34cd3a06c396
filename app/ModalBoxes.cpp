#include "ModalBoxes.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "ApplicationTitle.h"

namespace {

// Moves a box to the middle of its screen once it knows its final size.
class CentreOnScreen : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* box = static_cast<QWidget*>(watched);
            QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                QRect frame = box->frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                box->move(frame.topLeft());
            }
        }
        return false;
    }
};

QMessageBox::Icon toQtIcon(ModalBoxes::Icon icon) {
    switch (icon) {
        case ModalBoxes::Icon::Information: return QMessageBox::Information;
        case ModalBoxes::Icon::Warning: return QMessageBox::Warning;
        case ModalBoxes::Icon::Error: return QMessageBox::Critical;
        case ModalBoxes::Icon::Question: return QMessageBox::Question;
        case ModalBoxes::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

int execCentred(QMessageBox& box) {
    // Texts can carry what a terminal or the operator typed: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    CentreOnScreen centre;
    box.installEventFilter(&centre);
    return box.exec();
}

}  // namespace

void QtModalBoxes::showPlain(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text);
    // The plain box names its one button "OK" whatever the system's language.
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    execCentred(box);
}

ModalBoxes::Answer QtModalBoxes::showSystem(const QString& text, const QString& caption, Icon icon,
                                            Buttons buttons) {
    const auto standard = buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                       : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(toQtIcon(icon), caption, text, standard);
    return execCentred(box) == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void QtModalBoxes::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok);
    execCentred(box);
}
