#include "TerminalListPanel.h"
#include "NamedControls.h"

#include "AddRangeDialog.h"
#include "SiteDialogs.h"
#include "TerminalCellDelegate.h"
#include "TerminalFilterModel.h"
#include "TerminalListModel.h"

#include "discovery/Ipv4.h"
#include "fleet/ListAdditions.h"
#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const kListFilter = "终端列表 (*.csv *.txt);;所有文件 (*)";
// How often the count follows a run: laying the selectable label out again
// for each of a thousand terminals is most of what the window does in a run.
constexpr int kRunningCountIntervalMs = 200;

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

TerminalListPanel::TerminalListPanel(SiteDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      model_(new TerminalListModel(this)),
      filter_(new TerminalFilterModel(this)),
      countTimer_(new QTimer(this))
{
    setObjectName("terminalListPanel");
    filter_->setSourceModel(model_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createButtonRow());
    layout->addWidget(createFilterRow());
    createTable();
    layout->addWidget(table_, 1);

    connect(model_, &TerminalListModel::listEdited, this, [this] { setModified(true); });
    countTimer_->setSingleShot(true);
    countTimer_->setInterval(kRunningCountIntervalMs);
    connect(countTimer_, &QTimer::timeout, this, &TerminalListPanel::updateCount);
    connect(model_, &TerminalListModel::countChanged, this, [this] {
        if (!running_) updateCount();
        else if (!countTimer_->isActive()) countTimer_->start();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, &TerminalListPanel::updateCount);
    updateCount();
}

QWidget* TerminalListPanel::createButtonRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* import = namedButton("importButton", QStringLiteral("导入列表…"), row);
    QPushButton* paste = namedButton("pasteButton", QStringLiteral("粘贴"), row);
    QPushButton* range = namedButton("addRangeButton", QStringLiteral("添加地址段…"), row);
    QPushButton* scan = namedButton("scanButton", QStringLiteral("扫描网段…"), row);
    QPushButton* remove = namedButton("removeButton", QStringLiteral("删除所选"), row);
    QPushButton* save = namedButton("saveListButton", QStringLiteral("保存列表…"), row);
    for (QPushButton* b : {import, paste, range, scan, remove}) layout->addWidget(b);
    layout->addStretch(1);
    layout->addWidget(save);
    listControls_ = {import, paste, range, scan, remove, save};

    connect(import, &QPushButton::clicked, this, &TerminalListPanel::importList);
    connect(paste, &QPushButton::clicked, this, &TerminalListPanel::pasteTerminals);
    connect(range, &QPushButton::clicked, this, &TerminalListPanel::addRange);
    connect(scan, &QPushButton::clicked, this, &TerminalListPanel::scanRequested);
    connect(remove, &QPushButton::clicked, this, &TerminalListPanel::removeSelected);
    connect(save, &QPushButton::clicked, this, &TerminalListPanel::saveListAs);
    return row;
}

QWidget* TerminalListPanel::createFilterRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("筛选:"), row);
    filterEdit_ = new QLineEdit(row);
    filterEdit_->setObjectName("filterEdit");
    filterEdit_->setAccessibleName(QStringLiteral("筛选"));
    filterEdit_->setPlaceholderText(QStringLiteral("IP、名称或状态"));
    filterEdit_->setClearButtonEnabled(true);
    label->setBuddy(filterEdit_);
    countLabel_ = new QLabel(row);
    countLabel_->setObjectName("countLabel");
    countLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    layout->addWidget(filterEdit_, 1);
    layout->addSpacing(12);
    layout->addWidget(countLabel_, 2);
    connect(filterEdit_, &QLineEdit::textChanged, filter_, &QSortFilterProxyModel::setFilterFixedString);
    return row;
}

void TerminalListPanel::createTable()
{
    table_ = new QTableView(this);
    table_->setObjectName("terminalTable");
    table_->setAccessibleName(QStringLiteral("终端列表"));
    table_->setModel(filter_);
    table_->setItemDelegate(new TerminalCellDelegate(
        [this](const QModelIndex& index, const QString& typed) {
            return model_->addressProblem(filter_->mapToSource(index).row(), typed);
        },
        table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double-click is for the details: a click on a selected cell, F2 or typing edits it.
    table_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    QHeaderView* header = table_->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    const int widths[] = {130, 140, 100, 90, 300, 160, 70};
    for (int column = 0; column < TerminalListModel::ColumnCount; ++column) table_->setColumnWidth(column, widths[column]);
    header->setSectionResizeMode(TerminalListModel::ResultColumn, QHeaderView::Stretch);

    // Ctrl+V and Del act on the table, not on a cell being edited.
    auto* paste = new QAction(QStringLiteral("粘贴"), table_);
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WidgetShortcut);
    connect(paste, &QAction::triggered, this, &TerminalListPanel::pasteTerminals);
    auto* remove = new QAction(QStringLiteral("删除所选"), table_);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, &TerminalListPanel::removeSelected);
    table_->addActions({paste, remove});

    // A double-click or Enter shows the terminal's rows.
    connect(table_, &QTableView::activated, this,
            [this](const QModelIndex& index) { emit terminalActivated(filter_->mapToSource(index).row()); });
}

void TerminalListPanel::updateCount()
{
    const QString text = model_->countText();
    countLabel_->setText(text);
    countLabel_->setAccessibleName(text);
}

void TerminalListPanel::setModified(bool modified)
{
    if (modified == modified_) return;
    modified_ = modified;
    emit listStateChanged();
}

bool TerminalListPanel::loadList(const QString& path)
{
    const fleet::TerminalList list = fleet::readTerminalFile(path.toStdString());
    std::vector<fleet::Terminal> terminals;
    if (const std::optional<std::string> refusal = fleet::appendTerminals(terminals, list)) {
        dialogs_.warn(this, QStringLiteral("无法打开 %1：%2").arg(fileName(path), QString::fromStdString(*refusal)));
        return false;
    }
    model_->setTerminals(terminals);
    listPath_ = path;
    modified_ = false;
    emit listStateChanged();
    return true;
}

bool TerminalListPanel::openList(const QString& path)
{
    if (!maybeSave()) return false;
    return loadList(path);
}

bool TerminalListPanel::addTerminals(const fleet::TerminalList& incoming, const QString& failurePrefix)
{
    if (const std::optional<QString> refusal = model_->addTerminals(incoming)) {
        dialogs_.warn(this, failurePrefix + *refusal);
        return false;
    }
    return true;
}

void TerminalListPanel::importList()
{
    const QString path = dialogs_.openFile(this, QStringLiteral("导入列表"), QString::fromUtf8(kListFilter));
    if (path.isEmpty()) return;
    // Into an empty list the file comes as the list itself, to be saved back to it.
    if (model_->rowCount() == 0 && !modified_) {
        loadList(path);
        return;
    }
    addTerminals(fleet::readTerminalFile(path.toStdString()), QStringLiteral("无法导入 %1：").arg(fileName(path)));
}

void TerminalListPanel::pasteTerminals()
{
    if (running_) return;
    const fleet::TerminalList pasted = fleet::parsePastedTerminals(QGuiApplication::clipboard()->text().toStdString());
    if (!pasted.error && pasted.terminals.empty()) {
        dialogs_.inform(this, QStringLiteral("剪贴板中没有终端地址。"));
        return;
    }
    addTerminals(pasted, QStringLiteral("无法粘贴："));
}

void TerminalListPanel::addRange()
{
    AddRangeDialog dialog(this);
    // A refused range opens the dialog again with its text, to be corrected.
    while (dialog.exec() == QDialog::Accepted) {
        fleet::TerminalList range;
        for (const discovery::Ipv4 address : dialog.addresses())
            range.terminals.push_back({discovery::ipv4Text(address), {}, {}, 0});
        if (addTerminals(range, QStringLiteral("无法添加地址段："))) return;
    }
}

void TerminalListPanel::removeSelected()
{
    if (running_) return;
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(filter_->mapToSource(index).row());
    model_->removeTerminalRows(std::move(rows));
}

bool TerminalListPanel::refuseInvalidCells()
{
    if (!model_->hasInvalidCells()) return false;
    // Such a file would stop the command-line tool at its first bad row.
    dialogs_.warn(this, QStringLiteral("列表中有无效或重复的地址（已标红），请先改正。"));
    return true;
}

bool TerminalListPanel::writeList(const QString& path)
{
    if (refuseInvalidCells()) return false;
    if (!text::replaceFileAtomically(text::pathFromUtf8(path.toStdString()), fleet::terminalListCsv(model_->terminals()))) {
        dialogs_.warn(this, QStringLiteral("无法写入 %1").arg(path));
        return false;
    }
    const bool renamed = path != listPath_;
    listPath_ = path;
    if (renamed && !modified_) emit listStateChanged();
    setModified(false);
    return true;
}

bool TerminalListPanel::saveList()
{
    return listPath_.isEmpty() ? saveListAs() : writeList(listPath_);
}

bool TerminalListPanel::saveListAs()
{
    if (refuseInvalidCells()) return false;
    const QString suggested = listPath_.isEmpty() ? QStringLiteral("终端列表.csv") : listPath_;
    const QString path = dialogs_.saveFile(this, QStringLiteral("保存列表"), suggested, QString::fromUtf8(kListFilter));
    return !path.isEmpty() && writeList(path);
}

bool TerminalListPanel::maybeSave()
{
    if (!modified_) return true;
    switch (dialogs_.ask(this, QStringLiteral("列表已修改，是否保存？"), true)) {
    case SiteDialogs::Choice::Yes: return saveList();
    case SiteDialogs::Choice::No: return true;
    case SiteDialogs::Choice::Cancel: return false;
    }
    return false;
}

void TerminalListPanel::setRunning(bool running)
{
    running_ = running;
    for (QWidget* control : listControls_) control->setEnabled(!running);
    model_->setEditable(!running);
    if (!running) {
        countTimer_->stop();
        updateCount();
    }
}
