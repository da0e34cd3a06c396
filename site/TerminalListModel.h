#pragma once
// The terminal list as a table: each row a terminal of the list, with what
// the last run did with it. The list's rules (addresses, duplicates, the
// result line) are fleet's; this model only holds and shows them.

#include "fleet/FleetRunner.h"
#include "fleet/ListAdditions.h"
#include "fleet/TerminalList.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TerminalListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IpColumn, NameColumn, PasswordColumn, StateColumn, ResultColumn, ArrivalColumn, TimeColumn, ColumnCount };
    enum class State { Waiting, Running, Ok, Refused, Unconfirmed, Failed, Skipped };
    // Orders rows by what a cell means: addresses by number, states from
    // worst to best, times as numbers.
    static constexpr int SortRole = Qt::UserRole;

    explicit TerminalListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // The list as it stands; a row whose address is invalid keeps the text typed.
    std::vector<fleet::Terminal> terminals() const;
    // A new list, without results.
    void setTerminals(const std::vector<fleet::Terminal>& terminals);
    // Adds the terminals not listed yet after the last row, their other
    // columns matched to the list's `columns`; a refusal adds nothing.
    fleet::Addition addTerminals(const fleet::TerminalList& incoming, const fleet::ListColumns& columns = {});
    // Removes the rows (any order, each once).
    void removeTerminalRows(std::vector<int> rows);

    // An address cell that is invalid or names a listed terminal again.
    bool hasInvalidCells() const;
    // What is wrong with `typed` as the address of `row`, as an editor shows it while typing.
    std::optional<QString> addressProblem(int row, const QString& typed) const;
    void setEditable(bool editable);

    void resetResults();
    void markRunning(const std::string& ip);
    void applyOutcome(const fleet::TerminalOutcome& outcome);
    void setArrival(const std::string& ip, const QString& timeAndPath);
    const std::vector<fleet::ReportRow>& rowsOf(int row) const;
    // Whether any row says something about its callback's arrival.
    bool hasArrivals() const;
    State stateOf(int row) const;

    static constexpr std::size_t kStateCount = 7;
    using StateCounts = std::array<std::size_t, kStateCount>;
    // How many rows are in each state, by State.
    StateCounts stateCounts() const;
    // "成功 240 · 拒绝 3 · 未确认 2 · 失败 5 · 跳过 4", then 发送中 and 待发送
    // when any are: the words of the state column, the filter and the progress.
    static QString statesText(const StateCounts& counts);

    // "共 254 台 · 成功 240 · 拒绝 3 · 未确认 2 · 失败 5 · 跳过 4"
    QString countText() const;

    static QString stateText(State state);

signals:
    // Rows were added, removed or edited by the user (not by a run).
    void listEdited();
    void countChanged();

private:
    struct Row {
        fleet::Terminal terminal;
        std::optional<QString> ipProblem;
        State state = State::Waiting;
        std::vector<fleet::ReportRow> rows;
        QString result;
        QString arrival;
        std::optional<long long> ms;
    };

    QVariant displayData(const Row& row, int column) const;
    QVariant sortData(const Row& row, int column) const;
    std::optional<int> rowOf(const std::string& ip) const;
    void changed(int row, int firstColumn, int lastColumn);
    // Rebuilds the address index and marks every row's address cell anew.
    void checkAddresses(bool notify = true);

    std::vector<Row> rows_;
    std::unordered_map<std::string, int> rowByIp_;
    bool editable_ = true;
};
