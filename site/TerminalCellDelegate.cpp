#include "TerminalCellDelegate.h"

#include "TerminalListModel.h"

#include <QLineEdit>
#include <QPalette>

namespace {

void markEditor(QLineEdit* editor, const std::optional<QString>& problem)
{
    QPalette palette;  // the inherited one, unless the text is wrong
    if (problem) palette.setColor(QPalette::Base, QColor(0xff, 0xcd, 0xd2));
    editor->setPalette(palette);
    editor->setToolTip(problem.value_or(QString()));
}

}  // namespace

TerminalCellDelegate::TerminalCellDelegate(AddressCheck check, QObject* parent)
    : QStyledItemDelegate(parent), check_(std::move(check))
{
}

QWidget* TerminalCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return editor;
    switch (index.column()) {
    case TerminalListModel::PasswordColumn:
        line->setEchoMode(QLineEdit::Password);
        line->setObjectName("passwordEditor");
        break;
    case TerminalListModel::IpColumn: {
        line->setObjectName("ipEditor");
        const QPersistentModelIndex at(index);
        connect(line, &QLineEdit::textChanged, line,
                [this, line, at](const QString& text) { markEditor(line, check_(at, text)); });
        break;
    }
    default: break;
    }
    return editor;
}
