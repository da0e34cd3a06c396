#include "TerminalListModel.h"
#include "NamedControls.h"
#include "SettingLabel.h"

#include "fleet/ArrivalCheck.h"
#include "fleet/ListAdditions.h"
#include "fleet/RunSummary.h"

#include "discovery/FoundList.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

using State = TerminalListModel::State;

std::string trimmed(const QString& text)
{
    return text.trimmed().toStdString();
}

State stateOfRows(const std::vector<fleet::ReportRow>& rows)
{
    if (rows.empty()) return State::Skipped;
    switch (fleet::terminalState(rows)) {
    case fleet::RowResult::Ok: return State::Ok;
    case fleet::RowResult::Refused: return State::Refused;
    case fleet::RowResult::Unconfirmed: return State::Unconfirmed;
    case fleet::RowResult::Failed: return State::Failed;
    case fleet::RowResult::Skipped: return State::Skipped;
    }
    return State::Skipped;
}

const fleet::ReportRow* arrivalRow(const std::vector<fleet::ReportRow>& rows)
{
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [](const fleet::ReportRow& row) { return row.setting == fleet::kArrivalSetting; });
    return found == rows.end() ? nullptr : &*found;
}

// Worst first, so that a sorted column shows the trouble at the top.
int stateRank(State state)
{
    switch (state) {
    case State::Failed: return 0;
    case State::Refused: return 1;
    case State::Unconfirmed: return 2;
    case State::Skipped: return 3;
    case State::Running: return 4;
    case State::Waiting: return 5;
    case State::Ok: return 6;
    }
    return 7;
}

// Colour and icon both tell the state, so neither is needed alone.
QColor stateColour(State state)
{
    switch (state) {
    case State::Ok: return QColor(0x1b, 0x7f, 0x3b);
    case State::Refused: return QColor(0xb3, 0x5c, 0x00);
    case State::Unconfirmed: return QColor(0x8a, 0x6d, 0x00);
    case State::Failed: return QColor(0xc6, 0x28, 0x28);
    case State::Skipped: return QColor(0x6b, 0x6b, 0x6b);
    case State::Running: return QColor(0x15, 0x65, 0xc0);
    case State::Waiting: break;
    }
    return {};
}

QIcon stateIcon(State state)
{
    QStyle* style = QApplication::style();
    switch (state) {
    case State::Waiting: return style->standardIcon(QStyle::SP_MediaPause);
    case State::Running: return style->standardIcon(QStyle::SP_BrowserReload);
    case State::Ok: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case State::Refused: return style->standardIcon(QStyle::SP_DialogNoButton);
    case State::Unconfirmed: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case State::Failed: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case State::Skipped: return style->standardIcon(QStyle::SP_MediaSkipForward);
    }
    return {};
}

// Lines of a result cell's tooltip beyond its own text, at most.
constexpr std::size_t kMostTooltipRows = 10;

// The whole of the result cell, and when more than one setting is not ok,
// each of them: the cell names only the first.
QString resultTooltip(const QString& result, const std::vector<fleet::ReportRow>& rows)
{
    QStringList lines{result};
    std::vector<const fleet::ReportRow*> notOk;
    for (const fleet::ReportRow& row : rows) {
        if (row.result != fleet::RowResult::Ok) notOk.push_back(&row);
    }
    if (notOk.size() > 1) {
        for (std::size_t i = 0; i < notOk.size() && i < kMostTooltipRows; ++i)
            lines << QStringLiteral("%1：%2").arg(settingLabel(notOk[i]->setting),
                                                 fromUtf8(fleet::reasonBeforeAdvice(*notOk[i])));
        if (notOk.size() > kMostTooltipRows) lines << QStringLiteral("另有 %1 项未成功").arg(notOk.size() - kMostTooltipRows);
    }
    if (!notOk.empty()) lines << QStringLiteral("双击查看各项的终端回答");
    // A terminal's reason is text, whatever tags it holds.
    return Qt::convertFromPlainText(lines.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal);
}

QString secondsText(long long ms)
{
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

const QColor kInvalidCell(0xff, 0xcd, 0xd2);

}  // namespace

TerminalListModel::TerminalListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TerminalListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TerminalListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TerminalListModel::stateText(State state)
{
    switch (state) {
    case State::Waiting: return QStringLiteral("待发送");
    case State::Running: return QStringLiteral("发送中");
    case State::Ok: return QStringLiteral("成功");
    case State::Refused: return QStringLiteral("拒绝");
    case State::Unconfirmed: return QStringLiteral("未确认");
    case State::Failed: return QStringLiteral("失败");
    case State::Skipped: return QStringLiteral("跳过");
    }
    return {};
}

QVariant TerminalListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case IpColumn: return QStringLiteral("IP");
    case NameColumn: return QStringLiteral("名称");
    case PasswordColumn: return QStringLiteral("密码");
    case StateColumn: return QStringLiteral("状态");
    case ResultColumn: return QStringLiteral("结果");
    case ArrivalColumn: return QStringLiteral("回调到达");
    case TimeColumn: return QStringLiteral("耗时");
    default: return {};
    }
}

QVariant TerminalListModel::displayData(const Row& row, int column) const
{
    switch (column) {
    case IpColumn: return fromUtf8(row.terminal.ip);
    case NameColumn: return fromUtf8(row.terminal.name);
    case PasswordColumn:
        return row.terminal.password ? QStringLiteral("●●●●●●") : QStringLiteral("使用配置密码");
    case StateColumn: return stateText(row.state);
    case ResultColumn: return row.result;
    case ArrivalColumn: return row.arrival;
    case TimeColumn: return row.ms ? secondsText(*row.ms) : QString();
    default: return {};
    }
}

QVariant TerminalListModel::sortData(const Row& row, int column) const
{
    switch (column) {
    case IpColumn:
        // IPv4 addresses by number, the others after them by text.
        if (const auto address = discovery::parseIpv4Text(row.terminal.ip))
            return QStringLiteral("0%1").arg(*address, 8, 16, QLatin1Char('0'));
        return QStringLiteral("1") + fromUtf8(row.terminal.ip);
    case StateColumn: return stateRank(row.state);
    case TimeColumn: return row.ms ? QVariant(static_cast<qlonglong>(*row.ms)) : QVariant(qlonglong(-1));
    case PasswordColumn: return row.terminal.password ? 1 : 0;
    default: return displayData(row, column);
    }
}

QVariant TerminalListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return displayData(row, column);
    case Qt::EditRole:
        if (column == PasswordColumn) return fromUtf8(row.terminal.password.value_or(std::string()));
        return displayData(row, column);
    case SortRole: return sortData(row, column);
    case Qt::ToolTipRole:
        if (column == IpColumn && row.ipProblem) return *row.ipProblem;
        if (column == ResultColumn && !row.result.isEmpty()) return resultTooltip(row.result, row.rows);
        if (column == ArrivalColumn) {
            if (const fleet::ReportRow* arrival = arrivalRow(row.rows))
                return fromUtf8(fleet::rowMessage(*arrival, fleet::Language::Chinese));
        }
        return {};
    case Qt::BackgroundRole:
        if (column == IpColumn && row.ipProblem) return kInvalidCell;
        return {};
    case Qt::ForegroundRole:
        if (column == StateColumn && row.state != State::Waiting) return stateColour(row.state);
        if (column == PasswordColumn && !row.terminal.password) return QColor(Qt::gray);
        return {};
    case Qt::DecorationRole:
        if (column == StateColumn) return stateIcon(row.state);
        return {};
    default: return {};
    }
}

Qt::ItemFlags TerminalListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && editable_ &&
        (index.column() == IpColumn || index.column() == NameColumn || index.column() == PasswordColumn))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TerminalListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    Row& row = rows_[static_cast<std::size_t>(index.row())];
    const QString text = value.toString();
    switch (index.column()) {
    case IpColumn: {
        const fleet::ListedAddress address = fleet::readListedAddress(trimmed(text));
        const std::string ip = address.problem ? trimmed(text) : address.ip;
        if (ip == row.terminal.ip) return true;
        row.terminal.ip = ip;
        // What the last run found belongs to the old address.
        row = Row{row.terminal, {}, State::Waiting, {}, {}, {}, {}};
        changed(index.row(), 0, ColumnCount - 1);
        checkAddresses();
        emit countChanged();
        break;
    }
    case NameColumn: {
        const std::string name = trimmed(text);
        if (name == row.terminal.name) return true;
        row.terminal.name = name;
        changed(index.row(), NameColumn, NameColumn);
        break;
    }
    case PasswordColumn: {
        // Empty: the configured password, as an empty cell of the file.
        const std::optional<std::string> password =
            text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
        if (password == row.terminal.password) return true;
        row.terminal.password = password;
        changed(index.row(), PasswordColumn, PasswordColumn);
        break;
    }
    default: return false;
    }
    emit listEdited();
    return true;
}

bool TerminalListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    endRemoveRows();
    checkAddresses();
    emit listEdited();
    emit countChanged();
    return true;
}

void TerminalListModel::removeTerminalRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, a block of neighbours at a time.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] - 1) ++end;
        removeRows(rows[end - 1], static_cast<int>(end - i));
        i = end;
    }
}

std::vector<fleet::Terminal> TerminalListModel::terminals() const
{
    std::vector<fleet::Terminal> terminals;
    terminals.reserve(rows_.size());
    for (const Row& row : rows_) terminals.push_back(row.terminal);
    return terminals;
}

void TerminalListModel::setTerminals(const std::vector<fleet::Terminal>& terminals)
{
    beginResetModel();
    rows_.clear();
    for (const fleet::Terminal& terminal : terminals) rows_.push_back(Row{terminal, {}, State::Waiting, {}, {}, {}, {}});
    checkAddresses(false);
    endResetModel();
    emit countChanged();
}

fleet::Addition TerminalListModel::addTerminals(const fleet::TerminalList& incoming, const fleet::ListColumns& columns)
{
    std::vector<fleet::Terminal> list = terminals();
    fleet::Addition addition = fleet::addNewTerminals(list, columns, incoming);
    if (list.size() == rows_.size()) return addition;
    beginInsertRows({}, rowCount(), static_cast<int>(list.size()) - 1);
    for (std::size_t i = rows_.size(); i < list.size(); ++i) rows_.push_back(Row{list[i], {}, State::Waiting, {}, {}, {}, {}});
    endInsertRows();
    checkAddresses();
    emit listEdited();
    emit countChanged();
    return addition;
}

std::optional<QString> TerminalListModel::addressProblem(int row, const QString& typed) const
{
    const fleet::ListedAddress address = fleet::readListedAddress(trimmed(typed));
    if (address.problem) return fromUtf8(address.chineseProblem);
    const auto other = rowByIp_.find(address.ip);
    if (other != rowByIp_.end() && other->second != row)
        return fromUtf8(fleet::alreadyListedMessage(address.ip, static_cast<std::size_t>(other->second)));
    return std::nullopt;
}

void TerminalListModel::checkAddresses(bool notify)
{
    rowByIp_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        std::optional<QString> problem;
        if (const auto address = fleet::readListedAddress(row.terminal.ip); address.problem) {
            problem = fromUtf8(address.chineseProblem);
        } else if (const auto [first, added] = rowByIp_.emplace(row.terminal.ip, static_cast<int>(i)); !added) {
            problem = fromUtf8(fleet::alreadyListedMessage(row.terminal.ip, static_cast<std::size_t>(first->second)));
        }
        if (problem != row.ipProblem) {
            row.ipProblem = problem;
            if (notify) changed(static_cast<int>(i), IpColumn, IpColumn);
        }
    }
}

bool TerminalListModel::hasInvalidCells() const
{
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.ipProblem.has_value(); });
}

void TerminalListModel::setEditable(bool editable)
{
    if (editable == editable_) return;
    editable_ = editable;
    if (!rows_.empty()) emit dataChanged(index(0, IpColumn), index(rowCount() - 1, PasswordColumn));
}

void TerminalListModel::changed(int row, int firstColumn, int lastColumn)
{
    emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

std::optional<int> TerminalListModel::rowOf(const std::string& ip) const
{
    const auto found = rowByIp_.find(ip);
    if (found == rowByIp_.end()) return std::nullopt;
    return found->second;
}

void TerminalListModel::resetResults()
{
    for (Row& row : rows_) row = Row{row.terminal, row.ipProblem, State::Waiting, {}, {}, {}, {}};
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit countChanged();
}

void TerminalListModel::markRunning(const std::string& ip)
{
    const std::optional<int> row = rowOf(ip);
    if (!row) return;
    rows_[static_cast<std::size_t>(*row)].state = State::Running;
    changed(*row, StateColumn, StateColumn);
    emit countChanged();
}

void TerminalListModel::applyOutcome(const fleet::TerminalOutcome& outcome)
{
    const std::optional<int> at = rowOf(outcome.terminal.ip);
    if (!at) return;
    Row& row = rows_[static_cast<std::size_t>(*at)];
    row.rows = outcome.rows;
    row.state = stateOfRows(outcome.rows);
    row.result = fromUtf8(fleet::terminalResultText(outcome.rows));
    // The arrival column says what the report's arrival row says; a callback
    // seen as it came keeps its time and path.
    if (const fleet::ReportRow* arrival = arrivalRow(row.rows)) {
        if (arrival->result != fleet::RowResult::Ok)
            row.arrival = arrival->result == fleet::RowResult::Failed ? QStringLiteral("未到达") : QStringLiteral("未核对");
        else if (row.arrival.isEmpty())
            row.arrival = QStringLiteral("已到达");
    }
    row.ms = std::accumulate(outcome.rows.begin(), outcome.rows.end(), 0LL,
                             [](long long sum, const fleet::ReportRow& r) { return sum + r.ms; });
    changed(*at, StateColumn, TimeColumn);
    emit countChanged();
}

void TerminalListModel::setArrival(const std::string& ip, const QString& timeAndPath)
{
    const std::optional<int> row = rowOf(ip);
    if (!row) return;
    rows_[static_cast<std::size_t>(*row)].arrival = timeAndPath;
    changed(*row, ArrivalColumn, ArrivalColumn);
}

const std::vector<fleet::ReportRow>& TerminalListModel::rowsOf(int row) const
{
    return rows_.at(static_cast<std::size_t>(row)).rows;
}

bool TerminalListModel::hasArrivals() const
{
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return !row.arrival.isEmpty(); });
}

TerminalListModel::State TerminalListModel::stateOf(int row) const
{
    return rows_.at(static_cast<std::size_t>(row)).state;
}

TerminalListModel::StateCounts TerminalListModel::stateCounts() const
{
    StateCounts counts{};
    for (const Row& row : rows_) ++counts[static_cast<std::size_t>(row.state)];
    return counts;
}

QString TerminalListModel::statesText(const StateCounts& counts)
{
    QStringList parts;
    const auto count = [&counts](State state) { return counts[static_cast<std::size_t>(state)]; };
    for (const State state : {State::Ok, State::Refused, State::Unconfirmed, State::Failed, State::Skipped})
        parts << QStringLiteral("%1 %2").arg(stateText(state)).arg(count(state));
    for (const State state : {State::Running, State::Waiting}) {
        if (count(state) > 0) parts << QStringLiteral("%1 %2").arg(stateText(state)).arg(count(state));
    }
    return parts.join(QStringLiteral(" · "));
}

QString TerminalListModel::countText() const
{
    const StateCounts counts = stateCounts();
    QString text = QStringLiteral("共 %1 台").arg(rows_.size());
    // Before the first result only the size of the list says anything.
    if (counts[static_cast<std::size_t>(State::Waiting)] == rows_.size()) return text;
    return text + QStringLiteral(" · ") + statesText(counts);
}
