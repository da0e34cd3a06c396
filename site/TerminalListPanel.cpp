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
#include <QDir>
#include <QEvent>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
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

const char* const kHeaderMissingNote = "文件没有标题行，已按“IP、名称、密码”的顺序读取各列。";

const char* const kEmptyHint =
    "列表中还没有终端。可以：\n\n"
    "导入列表…（Ctrl+I）：读入 Excel 保存的 CSV 或文本文件\n"
    "粘贴（在列表中按 Ctrl+V）：在表格软件中复制 IP、名称、密码几列后粘贴\n"
    "添加地址段…（Ctrl+N）：例如 192.168.1.20-60\n"
    "扫描网段…（Ctrl+E）：查找网络中应答的终端\n"
    "打开列表…（Ctrl+O）：打开以前保存的列表";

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
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, signal, this, &TerminalListPanel::updateEmptyHint);
    connect(model_, &QAbstractItemModel::modelReset, this, &TerminalListPanel::updateEmptyHint);
    updateCount();
    updateEmptyHint();
}

void TerminalListPanel::addButton(QWidget* button)
{
    buttonRow_->addWidget(button);
}

QWidget* TerminalListPanel::buttonRow() const
{
    return buttonRow_->parentWidget();
}

QWidget* TerminalListPanel::createButtonRow()
{
    auto* row = new QWidget(this);
    buttonRow_ = new QHBoxLayout(row);
    buttonRow_->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const char* name, const char* text, const QKeySequence& keys) {
        QPushButton* b = namedButton(name, QString::fromUtf8(text), row);
        if (!keys.isEmpty()) {
            b->setShortcut(keys);
            b->setToolTip(QStringLiteral("%1（%2）").arg(b->text(), keys.toString(QKeySequence::NativeText)));
        }
        return b;
    };
    QPushButton* open = button("openListButton", "打开列表…", QKeySequence::Open);
    QPushButton* import = button("importButton", "导入列表…", QKeySequence(Qt::CTRL | Qt::Key_I));
    // Ctrl+V is the table's: a text field with the focus pastes into itself.
    QPushButton* paste = button("pasteButton", "粘贴", {});
    paste->setToolTip(QStringLiteral("粘贴（在列表中按 %1）").arg(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)));
    QPushButton* range = button("addRangeButton", "添加地址段…", QKeySequence(Qt::CTRL | Qt::Key_N));
    QPushButton* scan = button("scanButton", "扫描网段…", QKeySequence(Qt::CTRL | Qt::Key_E));
    QPushButton* remove = button("removeButton", "删除所选", {});
    QPushButton* save = button("saveListButton", "保存列表", QKeySequence::Save);
    QPushButton* saveAs = button("saveListAsButton", "另存为…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    for (QPushButton* b : {open, import, paste, range, scan, remove}) buttonRow_->addWidget(b);
    buttonRow_->addStretch(1);
    buttonRow_->addWidget(save);
    buttonRow_->addWidget(saveAs);
    listControls_ = {open, import, paste, range, scan, remove, save, saveAs};

    connect(open, &QPushButton::clicked, this, &TerminalListPanel::openListFile);
    connect(import, &QPushButton::clicked, this, &TerminalListPanel::importList);
    connect(paste, &QPushButton::clicked, this, &TerminalListPanel::pasteTerminals);
    connect(range, &QPushButton::clicked, this, &TerminalListPanel::addRange);
    connect(scan, &QPushButton::clicked, this, &TerminalListPanel::scanRequested);
    connect(remove, &QPushButton::clicked, this, &TerminalListPanel::removeSelected);
    connect(save, &QPushButton::clicked, this, &TerminalListPanel::saveList);
    connect(saveAs, &QPushButton::clicked, this, &TerminalListPanel::saveListAs);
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
    // A long count takes a second line rather than widening the window.
    countLabel_->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(filterEdit_, 1);
    layout->addSpacing(12);
    layout->addWidget(countLabel_, 2);
    connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_->setFilterFixedString(text);
        updateCount();
    });
    auto* findAction = new QAction(row);
    findAction->setShortcut(QKeySequence::Find);
    connect(findAction, &QAction::triggered, filterEdit_, [this] { filterEdit_->setFocus(Qt::ShortcutFocusReason); });
    addAction(findAction);
    filterEdit_->setToolTip(QStringLiteral("筛选（%1）").arg(QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText)));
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
    QHeaderView* header = table_->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    // The result last, taking what the others leave: the cell reads from
    // the left, the terminal's reason before what to check, and is cut at
    // its end; the tooltip holds the whole of it.
    header->moveSection(header->visualIndex(TerminalListModel::ResultColumn), TerminalListModel::ColumnCount - 1);
    header->setStretchLastSection(true);
    sizeColumns();
    table_->installEventFilter(this);
    // The arrival column only once a run checked arrivals.
    const auto followArrivals = [this] {
        const bool hidden = !model_->hasArrivals();
        if (table_->isColumnHidden(TerminalListModel::ArrivalColumn) != hidden)
            table_->setColumnHidden(TerminalListModel::ArrivalColumn, hidden);
    };
    // A run changes rows one at a time: only those rows are looked at, not the whole list each time.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (!table_->isColumnHidden(TerminalListModel::ArrivalColumn)) return;
        for (int row = from.row(); row <= to.row(); ++row) {
            if (!model_->index(row, TerminalListModel::ArrivalColumn).data().toString().isEmpty()) {
                table_->setColumnHidden(TerminalListModel::ArrivalColumn, false);
                return;
            }
        }
    });
    connect(model_, &QAbstractItemModel::modelReset, this, followArrivals);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, followArrivals);
    followArrivals();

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

    emptyHint_ = new QLabel(QString::fromUtf8(kEmptyHint), table_->viewport());
    emptyHint_->setObjectName("emptyListHint");
    emptyHint_->setAccessibleName(emptyHint_->text());
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyHint_->setForegroundRole(QPalette::PlaceholderText);
    table_->viewport()->installEventFilter(this);

    // A double-click or Enter shows the terminal's rows.
    connect(table_, &QTableView::activated, this,
            [this](const QModelIndex& index) { emit terminalActivated(filter_->mapToSource(index).row()); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit currentTerminalChanged(filter_->mapToSource(current).row()); });
}

int TerminalListPanel::currentTerminal() const
{
    return filter_->mapToSource(table_->currentIndex()).row();
}

bool TerminalListPanel::resultColumnIsNarrow() const
{
    int others = 0;
    for (int column = 0; column < TerminalListModel::ColumnCount; ++column) {
        if (column != TerminalListModel::ResultColumn && !table_->isColumnHidden(column)) others += table_->columnWidth(column);
    }
    // Room for the count and a cause with a short reason: "0/7 · 终端拒绝了设置（密码错误）".
    const int readable = table_->fontMetrics().horizontalAdvance(QStringLiteral("0/7 · 终端拒绝了设置（密码错误）"));
    return table_->viewport()->width() - others < readable;
}

void TerminalListPanel::updateCount()
{
    QString text = model_->countText();
    if (!filterEdit_->text().isEmpty()) text += QStringLiteral(" · 筛选后显示 %1 台").arg(filter_->rowCount());
    countLabel_->setText(text);
    countLabel_->setAccessibleName(text);
}

void TerminalListPanel::updateEmptyHint()
{
    emptyHint_->setVisible(model_->rowCount() == 0);
}

// Each column as wide as what it usually holds in the table's face.
void TerminalListPanel::sizeColumns()
{
    const QFontMetrics metrics = table_->fontMetrics();
    const int padding = 2 * metrics.averageCharWidth() + 4;
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) + padding; };
    const int icon = table_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, table_) + 4;
    table_->setColumnWidth(TerminalListModel::IpColumn, fits(QStringLiteral("255.255.255.255")));
    table_->setColumnWidth(TerminalListModel::NameColumn, fits(QStringLiteral("一号楼东门闸机")));
    table_->setColumnWidth(TerminalListModel::PasswordColumn, fits(QStringLiteral("使用配置密码")));
    table_->setColumnWidth(TerminalListModel::StateColumn, fits(QStringLiteral("未确认")) + icon);
    table_->setColumnWidth(TerminalListModel::ArrivalColumn, fits(QStringLiteral("00:00:00 /heartbeat")));
    table_->setColumnWidth(TerminalListModel::TimeColumn, fits(QStringLiteral("00.0 s")));
    table_->verticalHeader()->setDefaultSectionSize(metrics.height() + 8);
}

bool TerminalListPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The window's face reaches the table once the panel is placed in it.
    if (watched == table_ && event->type() == QEvent::FontChange) sizeColumns();
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        emptyHint_->setGeometry(table_->viewport()->rect().adjusted(12, 12, -12, -12));
    return QWidget::eventFilter(watched, event);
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
    // The list's own file names each terminal once: it is saved as it is shown.
    if (const std::optional<std::string> refusal = fleet::appendTerminals(terminals, list)) {
        dialogs_.warn(this, QStringLiteral("无法打开 %1：%2").arg(fileName(path), QString::fromStdString(*refusal)));
        return false;
    }
    model_->setTerminals(terminals);
    columns_ = list.columns;
    listPath_ = path;
    importedFrom_.clear();
    modified_ = false;
    emit listStateChanged();
    emit listReplaced();
    if (list.headerMissing) dialogs_.inform(this, QString::fromUtf8(kHeaderMissingNote));
    return true;
}

bool TerminalListPanel::openList(const QString& path)
{
    if (!maybeSave()) return false;
    return loadList(path);
}

bool TerminalListPanel::openListFile()
{
    if (running_ || !maybeSave()) return false;
    const QString path = dialogs_.remember(
        dialogs_.openFile(this, QStringLiteral("打开列表"), QString::fromUtf8(kListFilter), dialogs_.lastFolder()));
    return !path.isEmpty() && loadList(path);
}

QString TerminalListPanel::listTitle() const
{
    if (!listPath_.isEmpty()) return fileName(listPath_);
    if (!importedFrom_.isEmpty()) return QStringLiteral("未保存的列表（导入自 %1）").arg(importedFrom_);
    return {};
}

bool TerminalListPanel::addTerminals(const fleet::TerminalList& incoming, const QString& failurePrefix)
{
    const fleet::Addition addition = model_->addTerminals(incoming, columns_);
    if (addition.refusal) {
        dialogs_.warn(this, failurePrefix + QString::fromStdString(*addition.refusal));
        return false;
    }
    if (!addition.skipped.empty()) dialogs_.inform(this, QString::fromStdString(fleet::additionSummary(addition)));
    else emit statusMessage(QString::fromStdString(fleet::additionSummary(addition)));
    return true;
}

void TerminalListPanel::replaceWithImport(const fleet::TerminalList& read)
{
    std::vector<fleet::Terminal> terminals;
    const fleet::Addition addition = fleet::addNewTerminals(terminals, read.columns, read);
    model_->setTerminals(terminals);
    columns_ = read.columns;
    listPath_.clear();
    modified_ = true;
    emit listStateChanged();
    emit listReplaced();
    QString note = QString::fromStdString(fleet::additionSummary(addition));
    if (read.headerMissing) note += QString::fromUtf8(kHeaderMissingNote);
    if (read.headerMissing || !addition.skipped.empty()) dialogs_.inform(this, note);
    else emit statusMessage(note + QStringLiteral("列表尚未保存。"));
}

void TerminalListPanel::importList()
{
    if (running_) return;
    const QString path = dialogs_.remember(
        dialogs_.openFile(this, QStringLiteral("导入列表"), QString::fromUtf8(kListFilter), dialogs_.lastFolder()));
    if (path.isEmpty()) return;
    const fleet::TerminalList read = fleet::readTerminalFile(path.toStdString());
    if (read.error) {
        dialogs_.warn(this, QStringLiteral("无法导入 %1：%2").arg(fileName(path), QString::fromStdString(fleet::inputErrorText(*read.error))));
        return;
    }
    // The imported file stays the user's: the list gets no file until it is saved.
    if (model_->rowCount() > 0) {
        enum { Replace, Add };
        const int choice = dialogs_.choose(
            this, QStringLiteral("列表中已有 %1 台终端。导入的 %2 要替换当前列表，还是添加到列表？").arg(model_->rowCount()).arg(fileName(path)),
            {QStringLiteral("替换当前列表"), QStringLiteral("添加到列表"), QStringLiteral("取消")});
        if (choice == Add) {
            if (addTerminals(read, QStringLiteral("无法导入 %1：").arg(fileName(path))) && read.headerMissing)
                dialogs_.inform(this, QString::fromUtf8(kHeaderMissingNote));
            return;
        }
        if (choice != Replace || !maybeSave()) return;
    }
    importedFrom_ = fileName(path);
    replaceWithImport(read);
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
    if (!text::replaceFileAtomically(text::pathFromUtf8(path.toStdString()),
                                     fleet::terminalListCsv(model_->terminals(), columns_))) {
        dialogs_.warn(this, QStringLiteral("无法写入 %1，请检查文件夹是否可写、文件是否被其他程序打开").arg(path));
        return false;
    }
    const bool renamed = path != listPath_;
    listPath_ = path;
    importedFrom_.clear();
    if (renamed && !modified_) emit listStateChanged();
    setModified(false);
    emit statusMessage(QStringLiteral("列表已保存到 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool TerminalListPanel::saveList()
{
    if (running_) return false;
    return listPath_.isEmpty() ? saveListAs() : writeList(listPath_);
}

bool TerminalListPanel::saveListAs()
{
    if (refuseInvalidCells()) return false;
    QString suggested = listPath_;
    if (suggested.isEmpty()) {
        // An imported file is never written over: a copy of it is suggested.
        const QString name = importedFrom_.isEmpty() ? QStringLiteral("终端列表.csv")
                                                     : QFileInfo(importedFrom_).completeBaseName() + QStringLiteral("-副本.csv");
        suggested = dialogs_.lastFolder().isEmpty() ? name : QDir(dialogs_.lastFolder()).filePath(name);
    }
    const QString path = dialogs_.remember(
        dialogs_.saveFile(this, QStringLiteral("保存列表"), suggested, QString::fromUtf8(kListFilter)));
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
