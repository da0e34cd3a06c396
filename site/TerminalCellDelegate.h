#pragma once
// Editors of the terminal table: the password typed masked, and the address
// checked as it is typed (the cell is marked before it is left).

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class TerminalCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What is wrong with the text typed into the address cell at `index`.
    using AddressCheck = std::function<std::optional<QString>(const QModelIndex& index, const QString& typed)>;

    TerminalCellDelegate(AddressCheck check, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AddressCheck check_;
};
