#include "BusyRequestScope.h"

#include <QApplication>
#include <QEvent>

BusyRequestScope::BusyRequestScope() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

BusyRequestScope::~BusyRequestScope() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool BusyRequestScope::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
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
        case QEvent::Close:
            // Refused, not swallowed as accepted: an accepted close would hide
            // the window without running its close handler.
            event->ignore();
            return true;
        default:
            return false;
    }
}
