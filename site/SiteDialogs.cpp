#include "SiteDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
QString caption()
{
    return QString::fromUtf8("回调地址批量设置工具");
}
}  // namespace

void QtSiteDialogs::inform(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, caption(), text);
}

void QtSiteDialogs::warn(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, caption(), text);
}

SiteDialogs::Choice QtSiteDialogs::ask(QWidget* parent, const QString& text, bool withCancel)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    switch (QMessageBox::question(parent, caption(), text, buttons)) {
    case QMessageBox::Yes: return Choice::Yes;
    case QMessageBox::No: return Choice::No;
    default: return Choice::Cancel;
    }
}

QString QtSiteDialogs::openFile(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString QtSiteDialogs::saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter)
{
    // The system's picker asks before it replaces a file.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}
