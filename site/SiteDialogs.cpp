#include "SiteDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

QString caption()
{
    return QString::fromUtf8("回调地址批量设置工具");
}

// The boxes name their buttons in Chinese themselves: Qt's own translations
// are not on every machine the window runs on.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, caption(), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

QString SiteDialogs::remember(const QString& path)
{
    if (!path.isEmpty()) lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}

void QtSiteDialogs::inform(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Information, text);
}

void QtSiteDialogs::warn(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Warning, text);
}

SiteDialogs::Choice QtSiteDialogs::ask(QWidget* parent, const QString& text, bool withCancel)
{
    QMessageBox box(QMessageBox::Question, caption(), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    QPushButton* cancel = withCancel ? box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == yes) return Choice::Yes;
    if (box.clickedButton() == no) return Choice::No;
    return Choice::Cancel;
}

int QtSiteDialogs::choose(QWidget* parent, const QString& text, const QStringList& buttons)
{
    QMessageBox box(QMessageBox::Question, caption(), text, QMessageBox::NoButton, parent);
    QList<QPushButton*> added;
    for (const QString& button : buttons)
        added << box.addButton(button, added.size() + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    if (!added.isEmpty()) {
        box.setDefaultButton(added.front());
        box.setEscapeButton(added.back());
    }
    box.exec();
    return static_cast<int>(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

QString QtSiteDialogs::openFile(QWidget* parent, const QString& caption, const QString& filter, const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString filterSuffix(const QString& nameFilter)
{
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.([^\\s);]+)"));
    const QRegularExpressionMatch match = firstPattern.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString QtSiteDialogs::saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter)
{
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The system's picker asks before it replaces a file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QString path = dialog.selectedFiles().front();
    // A name typed without an extension gets the chosen type's; the picker
    // asked about the name as typed, so this one is asked about here.
    const QString suffix = filterSuffix(dialog.selectedNameFilter());
    if (QFileInfo(path).suffix().isEmpty() && !suffix.isEmpty()) {
        path += QLatin1Char('.') + suffix;
        if (QFileInfo::exists(path) &&
            ask(parent, QStringLiteral("%1 已存在，要替换它吗？").arg(QFileInfo(path).fileName()), false) != Choice::Yes)
            return {};
    }
    return path;
}
