#include "TerminalFilterModel.h"

#include "TerminalListModel.h"

TerminalFilterModel::TerminalFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(TerminalListModel::SortRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Until a header is clicked the rows stay in the list's order.
    sort(-1);
}

bool TerminalFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QRegularExpression& filter = filterRegularExpression();
    if (filter.pattern().isEmpty()) return true;
    for (const int column : {TerminalListModel::IpColumn, TerminalListModel::NameColumn, TerminalListModel::StateColumn}) {
        const QString text = sourceModel()->index(sourceRow, column, sourceParent).data().toString();
        if (filter.match(text).hasMatch()) return true;
    }
    return false;
}
