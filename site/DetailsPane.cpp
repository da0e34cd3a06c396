#include "DetailsPane.h"

#include "SettingLabel.h"

#include "fleet/RunSummary.h"

#include "text/ConsoleText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace {

enum Column { SettingColumn, ResultColumn, MessageColumn, AnswerColumn, TimeColumn, MsColumn, ColumnCount };

// A cell never holds more of an answer than a person reads; the report has all of it.
constexpr std::size_t kAnswerChars = 2000;

QString resultText(fleet::RowResult result)
{
    switch (result) {
    case fleet::RowResult::Ok: return QStringLiteral("成功");
    case fleet::RowResult::Refused: return QStringLiteral("拒绝");
    case fleet::RowResult::Unconfirmed: return QStringLiteral("未确认");
    case fleet::RowResult::Failed: return QStringLiteral("失败");
    case fleet::RowResult::Skipped: return QStringLiteral("跳过");
    }
    return {};
}

// Text from a terminal on one line, nothing in it able to hide or reorder characters.
QString plain(const std::string& bytes, std::size_t maxChars = kAnswerChars)
{
    return QString::fromStdString(text::escapeText(bytes, maxChars));
}

// The same with its line breaks as real ones (CR LF, CR or LF) and its
// backslashes as they are, for a terminal's answer and a message that has
// lines; other controls and invisible characters are still escaped.
QString withLines(const std::string& bytes, std::size_t maxChars = kAnswerChars)
{
    return QString::fromStdString(
        text::joinPieces(bytes, maxChars, [](std::string& out, std::string_view rest) -> text::EscapedPiece {
            if (rest.starts_with("\r\n")) {
                out += '\n';
                return {2, 1};
            }
            // A backslash stays single: the answer reads as the terminal wrote it.
            if (rest[0] == '\r' || rest[0] == '\n' || rest[0] == '\t' || rest[0] == '\\') {
                out += rest[0] == '\r' ? '\n' : rest[0];
                return {1, 1};
            }
            return text::appendEscapedCharacter(out, rest);
        }));
}

// A row grows with the lines of its cells, up to this many.
constexpr int kMostLinesShown = 8;

}  // namespace

DetailsPane::DetailsPane(QWidget* parent)
    : QFrame(parent), terminalLabel_(new QLabel), table_(new QTableWidget(0, ColumnCount))
{
    setObjectName("detailsPane");
    setAccessibleName(QStringLiteral("详细信息"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    auto* close = new QToolButton(this);
    close->setObjectName("detailsCloseButton");
    close->setText(QStringLiteral("关闭详细信息"));
    close->setAccessibleName(close->text());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    terminalLabel_->setObjectName("detailsTerminalLabel");
    terminalLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    table_->setObjectName("detailsTable");
    table_->setAccessibleName(QStringLiteral("详细信息"));
    table_->setHorizontalHeaderLabels({QStringLiteral("设置"), QStringLiteral("结果"), QStringLiteral("信息"),
                                       QStringLiteral("终端回答"), QStringLiteral("时间"), QStringLiteral("毫秒")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setSectionResizeMode(AnswerColumn, QHeaderView::Stretch);
    const int widths[] = {120, 60, 260, 200, 140, 60};
    for (int column = 0; column < ColumnCount; ++column)
        if (column != AnswerColumn) table_->setColumnWidth(column, widths[column]);

    auto* copy = new QAction(QStringLiteral("复制"), table_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &DetailsPane::copySelected);
    table_->addAction(copy);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* top = new QHBoxLayout;
    top->addWidget(terminalLabel_, 1);
    top->addWidget(close);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
}

void DetailsPane::showTerminal(const fleet::Terminal& terminal, const std::vector<fleet::ReportRow>& rows, bool sending)
{
    QString who = plain(terminal.ip, 300);
    if (!terminal.name.empty()) who += QStringLiteral(" (%1)").arg(plain(terminal.name, 300));
    if (rows.empty()) who += sending ? QStringLiteral("：正在发送…") : QStringLiteral("：还没有结果");
    terminalLabel_->setText(who);
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int at = 0; at < static_cast<int>(rows.size()); ++at) {
        const fleet::ReportRow& row = rows[static_cast<std::size_t>(at)];
        const QString cells[] = {settingLabel(row.setting), resultText(row.result),
                                 withLines(fleet::reasonBeforeAdvice(row)), withLines(row.answer),
                                 QString::fromStdString(row.time), QString::number(row.ms)};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            table_->setItem(at, column, item);
        }
    }
    table_->resizeRowsToContents();
    const int tallest = table_->fontMetrics().lineSpacing() * kMostLinesShown + 8;
    for (int at = 0; at < table_->rowCount(); ++at) {
        if (table_->rowHeight(at) > tallest) table_->setRowHeight(at, tallest);
    }
    show();
    raise();
}

QString DetailsPane::selectedText() const
{
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.insert(index.row());
    QStringList lines;
    for (const int row : rows) {
        QStringList cells;
        // One line per row, as a spreadsheet reads pasted rows.
        for (int column = 0; column < ColumnCount; ++column)
            cells << table_->item(row, column)->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void DetailsPane::copySelected() const
{
    const QString text = selectedText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}
