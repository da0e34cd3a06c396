#include "BusyRequestScope.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Alt+F4 has to reach the system, which turns it into a close request.
bool isAltF4(const QEvent& event) {
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.key() == Qt::Key_F4 && (key.modifiers() & Qt::AltModifier);
}

}  // namespace

BusyRequestScope::BusyRequestScope(std::function<void()> closeRequested)
    : closeRequested_(std::move(closeRequested)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

BusyRequestScope::~BusyRequestScope() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool BusyRequestScope::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return !isAltF4(*event);
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::InputMethod:
            return true;
        case QEvent::Close: {
            // The system's close reaches the native window first and is passed
            // on to its widget: it is held back there, not accepted, as an
            // accepted close would hide the window before its close handler
            // saved. The holder closes the window again once the request has
            // stopped.
            auto* window = qobject_cast<QWidget*>(watched);
            if (!window || !window->isWindow()) return false;
            event->ignore();
            if (!windowToClose_) {
                windowToClose_ = window;
                if (closeRequested_) closeRequested_();
            }
            return true;
        }
        default:
            return false;
    }
}
