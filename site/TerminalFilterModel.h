#pragma once
// The terminal table's sorting and its filter field: rows whose IP, name or
// state holds the text typed, sorted by what the cells mean.

#include <QSortFilterProxyModel>

class TerminalFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TerminalFilterModel(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
