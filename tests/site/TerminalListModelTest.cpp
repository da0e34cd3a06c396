// The terminal table's model: what each cell shows, the address check as
// cells are edited, a run's results, and the sort and filter over it.

#include "TerminalFilterModel.h"
#include "TerminalListModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QIcon>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace {

using State = TerminalListModel::State;

// A password of nullopt means the terminal has none of its own, which is not the same as an empty
// text; the tests below check for that difference.
fleet::Terminal terminal(std::string ip, std::string name = "", std::optional<std::string> password = std::nullopt)
{
    return {std::move(ip), std::move(name), std::move(password), 0};
}

// Builds the finished outcome of one terminal without a run, with one report row for each pair
// given, in their order.
fleet::TerminalOutcome outcome(const std::string& ip, const std::vector<std::pair<fleet::RowResult, std::string>>& rows)
{
    fleet::TerminalOutcome made;
    made.terminal = terminal(ip);
    for (const auto& [result, message] : rows) {
        fleet::ReportRow row;
        row.ip = ip;
        row.setting = "task";
        row.result = result;
        // Ok and Skipped rows also get Cause::Failed here, so the states these tests expect have
        // to come from the row's result and not from its cause.
        row.cause = result == fleet::RowResult::Refused ? fleet::Cause::Refused : fleet::Cause::Failed;
        row.message = message;
        // A fixed time for each row makes the time cell predictable: two rows give 500 ms, shown
        // as "0.5 s".
        row.ms = 250;
        made.rows.push_back(row);
    }
    made.ended = true;
    return made;
}

// Starts each test with two rows: row 0 has a name and a password of its own, row 1 has only an
// address. Tests that add, repeat or remove addresses count on these two and on their order.
class TerminalListModelTest : public ::testing::Test {
protected:
    // The list is set in the constructor's body, after both members are built, so the tester
    // already watches this first reset.
    TerminalListModelTest() { model.setTerminals({terminal("127.0.0.2", "大厅", "pw"), terminal("127.0.0.3")}); }

    // Reads a cell as text. A colour or an icon does not survive toString(), so tests of those
    // roles call model.data() themselves.
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model.data(model.index(row, column), role).toString();
    }
    // Returns what setData() answers, which tells whether the edit was taken, not whether the text
    // is valid: a wrong address is taken and then marked.
    bool edit(int row, int column, const QString& text) { return model.setData(model.index(row, column), text); }

    // Has to stay declared before the tester, which takes its address and must be destroyed first.
    TerminalListModel model;
    // Checks every signal and answer of the model as the test goes.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TerminalListModelTest, CellsOfANewList)
{
    EXPECT_EQ(model.columnCount(), 7);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c) headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"IP", "名称", "密码", "状态", "结果", "回调到达", "耗时"}));
    EXPECT_EQ(cell(0, TerminalListModel::NameColumn), "大厅");
    // The password itself is only in the editor.
    EXPECT_EQ(cell(0, TerminalListModel::PasswordColumn), "●●●●●●");
    // The display has six dots for this password of two characters, so the number of dots is not
    // its length.
    EXPECT_EQ(cell(0, TerminalListModel::PasswordColumn, Qt::EditRole), "pw");
    EXPECT_EQ(cell(1, TerminalListModel::PasswordColumn), "使用配置密码");
    EXPECT_EQ(cell(1, TerminalListModel::StateColumn), "待发送");
    EXPECT_FALSE(model.hasInvalidCells());
    // With no results yet the text holds only the total; the counts by state come once a run has
    // filled rows.
    EXPECT_EQ(model.countText(), "共 2 台");
}

// Each edit is read as the list file's reader reads a row.
TEST_F(TerminalListModelTest, EditedCellsFollowTheListRules)
{
    // The spaces around the address go and each part is read as a decimal number, so 011 becomes
    // 11 and not the octal 9.
    EXPECT_TRUE(edit(1, TerminalListModel::IpColumn, " 127.0.0.011 "));
    EXPECT_EQ(cell(1, TerminalListModel::IpColumn), "127.0.0.11");
    EXPECT_TRUE(edit(1, TerminalListModel::NameColumn, " 东门 "));
    EXPECT_TRUE(edit(1, TerminalListModel::PasswordColumn, " secret "));
    // Clearing the cell takes the password "pw" away altogether: the terminal then holds nullopt,
    // not an empty password.
    EXPECT_TRUE(edit(0, TerminalListModel::PasswordColumn, ""));
    const std::vector<fleet::Terminal> terminals = model.terminals();
    EXPECT_EQ(terminals[1].name, "东门");
    EXPECT_EQ(terminals[1].password, " secret ");  // kept as typed, as in the file
    EXPECT_FALSE(terminals[0].password);
    EXPECT_FALSE(edit(0, TerminalListModel::StateColumn, "成功"));
}

TEST_F(TerminalListModelTest, InvalidOrRepeatedAddressesAreMarked)
{
    // The tooltip counts rows from 1 while the model counts from 0, so "第 1 行" is model row 0. The
    // repeated address is typed with extra zeros, to show that addresses are compared after they
    // are normalised.
    const struct {
        const char* name;
        QString typed;
        QString tooltip;
    } cases[] = {
        {"OutOfRange", "127.0.0.300", "“127.0.0.300”不是有效的 IP 地址，请检查：四段数字，每段 0-255，以点分隔"},
        {"Empty", " ", "地址为空，请填写终端的 IP 地址"},
        {"Repeated", "127.000.0.2", "127.0.0.2 已在列表第 1 行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit succeeds although the address is wrong: the text stays in the cell for the user
        // to correct, and hasInvalidCells() reports it.
        ASSERT_TRUE(edit(1, TerminalListModel::IpColumn, c.typed));
        EXPECT_TRUE(model.hasInvalidCells());
        EXPECT_EQ(cell(1, TerminalListModel::IpColumn, Qt::ToolTipRole), c.tooltip);
        EXPECT_TRUE(model.data(model.index(1, TerminalListModel::IpColumn), Qt::BackgroundRole).value<QColor>().isValid());
        // The same check can be asked for a text and a row without an edit, and has to give the
        // same words as the tooltip.
        EXPECT_EQ(model.addressProblem(1, c.typed), c.tooltip);
        // A valid address clears the mark, and also puts row 1 back for the next case.
        ASSERT_TRUE(edit(1, TerminalListModel::IpColumn, "127.0.0.3"));
        EXPECT_FALSE(model.hasInvalidCells());
        EXPECT_FALSE(model.data(model.index(1, TerminalListModel::IpColumn), Qt::BackgroundRole).isValid());
    }
    // Removing the first of two equal rows clears the mark on the other.
    ASSERT_TRUE(edit(1, TerminalListModel::IpColumn, "127.0.0.2"));
    // The remaining row moves from 1 to 0, so its check has to be made again against the new list.
    model.removeTerminalRows({0});
    EXPECT_FALSE(model.hasInvalidCells());
    EXPECT_EQ(model.addressProblem(0, "127.0.0.2"), std::nullopt);  // its own address
}

// A listed address is skipped, the rest added; a row that cannot be read adds nothing.
TEST_F(TerminalListModelTest, AddingSkipsListedAddresses)
{
    fleet::TerminalList incoming;
    incoming.terminals = {terminal("127.0.0.4"), terminal("127.0.0.3")};
    const fleet::Addition addition = model.addTerminals(incoming);
    EXPECT_EQ(addition.added, 1u);
    ASSERT_EQ(addition.skipped.size(), 1u);
    EXPECT_EQ(addition.skipped[0].listedRow, 1u);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(cell(2, TerminalListModel::IpColumn), "127.0.0.4");
    EXPECT_TRUE(model.addTerminals(fleet::parsePastedTerminals("127.0.0.5\n127.0.0.300\n")).refusal);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(TerminalListModelTest, RunResultsFillTheRows)
{
    using R = fleet::RowResult;
    model.addTerminals(fleet::parsePastedTerminals("127.0.0.4\n127.0.0.5\n"));
    model.markRunning("127.0.0.2");
    EXPECT_EQ(cell(0, TerminalListModel::StateColumn), "发送中");
    model.applyOutcome(outcome("127.0.0.2", {{R::Ok, ""}, {R::Ok, ""}}));
    const std::string refused = fleet::causeMessage(fleet::Cause::Refused, fleet::Language::Chinese, "密码错误");
    model.applyOutcome(outcome("127.0.0.3", {{R::Ok, ""}, {R::Refused, refused}}));
    // One failed and one skipped setting make the terminal Failed: the failure outweighs the skip.
    model.applyOutcome(outcome("127.0.0.4", {{R::Failed, "connection refused"}, {R::Skipped, "not sent"}}));
    model.applyOutcome(outcome("127.0.0.9", {{R::Ok, ""}}));  // not listed: nothing changes
    model.setArrival("127.0.0.2", "12:00:03 /heartbeat");

    EXPECT_EQ(cell(0, TerminalListModel::StateColumn), "成功");
    EXPECT_EQ(cell(0, TerminalListModel::ResultColumn), "2/2 成功");
    EXPECT_EQ(cell(0, TerminalListModel::TimeColumn), "0.5 s");
    EXPECT_EQ(cell(0, TerminalListModel::ArrivalColumn), "12:00:03 /heartbeat");
    // The terminal's reason before what to check, so that a cut cell still shows it.
    EXPECT_EQ(cell(1, TerminalListModel::ResultColumn),
              QStringLiteral("1/2 · 终端拒绝了设置（密码错误） - 检查终端密码是否正确、终端是否接受该地址"));
    EXPECT_EQ(model.stateOf(1), State::Refused);
    EXPECT_EQ(model.stateOf(2), State::Failed);
    EXPECT_EQ(model.rowsOf(2).size(), 2u);
    EXPECT_EQ(model.countText(), "共 4 台 · 成功 1 · 拒绝 1 · 未确认 0 · 失败 1 · 跳过 0 · 待发送 1");

    // Every state has its own icon and colour besides its text.
    const QModelIndex ok = model.index(0, TerminalListModel::StateColumn);
    const QModelIndex failed = model.index(2, TerminalListModel::StateColumn);
    EXPECT_FALSE(ok.data(Qt::DecorationRole).value<QIcon>().isNull());
    // QIcon has no comparison operator, so the cache keys are compared instead.
    EXPECT_NE(ok.data(Qt::DecorationRole).value<QIcon>().cacheKey(), failed.data(Qt::DecorationRole).value<QIcon>().cacheKey());
    EXPECT_NE(ok.data(Qt::ForegroundRole).value<QColor>(), failed.data(Qt::ForegroundRole).value<QColor>());

    // Only the results go; the four terminals stay listed.
    model.resetResults();
    EXPECT_EQ(model.countText(), "共 4 台");
    EXPECT_EQ(cell(1, TerminalListModel::ResultColumn), "");
    EXPECT_TRUE(model.rowsOf(1).empty());
}

// The result cell names the first setting that is not ok; its tooltip holds
// the whole text and, when more than one is not ok, each of them, as text
// whatever the terminal put in its reason.
TEST_F(TerminalListModelTest, ResultTooltipHoldsTheWholeTextAndEverySettingNotOk)
{
    using R = fleet::RowResult;
    using C = fleet::Cause;
    // Unlike outcome(), this lets setCause() fill in the cause and its message, so the tooltip is
    // checked against the real wording.
    const auto made = [](const char* setting, R result, C cause, const std::string& detail = "") {
        fleet::ReportRow row;
        row.ip = "127.0.0.3";
        row.setting = setting;
        row.result = result;
        fleet::setCause(row, cause, fleet::Language::Chinese, detail);
        return row;
    };
    const QString refusedAdvice = QStringLiteral(" - 检查终端密码是否正确、终端是否接受该地址");
    std::vector<fleet::ReportRow> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(made("task", R::Skipped, C::Interrupted));
    // A single setting that is not ok is told by the first line alone; with two, each gets a line
    // with its name. The double-click hint is missing only when all are ok.
    const struct {
        const char* what;
        std::vector<fleet::ReportRow> rows;
        QStringList lines;
    } cases[] = {
        {"all ok", {made("task", R::Ok, C::Ok), made("event", R::Ok, C::Ok)}, {"2/2 成功"}},
        {"one refused",
         {made("heartbeat", R::Ok, C::Ok), made("task", R::Refused, C::Refused, "密码错误")},
         {"1/2 · 终端拒绝了设置（密码错误）" + refusedAdvice, "双击查看各项的终端回答"}},
        {"refused, then skipped",
         {made("task", R::Refused, C::Refused, "密码错误"), made("event", R::Skipped, C::Interrupted)},
         {"0/2 · 终端拒绝了设置（密码错误）" + refusedAdvice,
          "任务回调地址：终端拒绝了设置（密码错误）" + refusedAdvice,
          "事件回调地址：" + QString::fromStdString(fleet::causeText(C::Interrupted, fleet::Language::Chinese)),
          "双击查看各项的终端回答"}},
        {"tags in the reason",
         {made("task", R::Refused, C::Refused, "<b>密码</b> & 用户")},
         {"0/1 · 终端拒绝了设置（<b>密码</b> & 用户）" + refusedAdvice, "双击查看各项的终端回答"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fleet::TerminalOutcome done{terminal("127.0.0.3"), c.rows, true};
        // Every case goes to the same row with no reset between, so an outcome has to replace the
        // one before: after "2/2" comes "1/2", not "3/4".
        model.applyOutcome(done);
        const QString tooltip = cell(1, TerminalListModel::ResultColumn, Qt::ToolTipRole);
        // Reading the tooltip as HTML proves the escaping: an unescaped <b> would be taken as a
        // tag and be missing from the plain text.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(tooltip).toPlainText().split(QLatin1Char('\n')), c.lines);
    }

    // Ten settings at most, then how many more.
    model.applyOutcome({terminal("127.0.0.3"), twelve, true});
    const QStringList lines = QTextDocumentFragment::fromHtml(cell(1, TerminalListModel::ResultColumn, Qt::ToolTipRole))
                                  .toPlainText()
                                  .split(QLatin1Char('\n'));
    // One summary line, ten settings, the line for the other two and the closing hint: 1 + 10 + 1
    // + 1 = 13. The line for the rest is therefore at index 11.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[11], QStringLiteral("另有 2 项未成功"));
}

TEST_F(TerminalListModelTest, NotEditableWhileRunning)
{
    model.setEditable(false);
    for (int column = 0; column < model.columnCount(); ++column)
        EXPECT_FALSE(model.flags(model.index(0, column)) & Qt::ItemIsEditable) << column;
    // setData() has to refuse too, since a direct call does not look at the flags.
    EXPECT_FALSE(edit(0, TerminalListModel::NameColumn, "x"));
    model.setEditable(true);
    EXPECT_TRUE(model.flags(model.index(0, TerminalListModel::IpColumn)) & Qt::ItemIsEditable);
}

// Addresses sort by number, states worst first; the filter looks at IP,
// name and state only.
TEST_F(TerminalListModelTest, SortAndFilter)
{
    using R = fleet::RowResult;
    model.setTerminals({terminal("127.0.0.10", "东门"), terminal("lobby.site"), terminal("127.0.0.9", "大厅")});
    // The message of this successful row holds the word 失败, so a filter that also searched
    // messages would wrongly find it.
    model.applyOutcome(outcome("127.0.0.10", {{R::Ok, "失败 in a message"}}));
    model.applyOutcome(outcome("127.0.0.9", {{R::Failed, "timed out"}}));
    TerminalFilterModel proxy;
    proxy.setSourceModel(&model);
    // The proxy gets a tester of its own, as sorting and filtering send their own signals.
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Reads a column in the proxy's order, with the rows filtered out left out.
    const auto column = [&proxy](int c) {
        QStringList texts;
        for (int row = 0; row < proxy.rowCount(); ++row) texts << proxy.index(row, c).data().toString();
        return texts;
    };
    EXPECT_EQ(column(0), QStringList({"127.0.0.10", "lobby.site", "127.0.0.9"}));  // the list's order
    proxy.sort(TerminalListModel::IpColumn);
    EXPECT_EQ(column(0), QStringList({"127.0.0.9", "127.0.0.10", "lobby.site"}));
    proxy.sort(TerminalListModel::StateColumn);
    EXPECT_EQ(column(TerminalListModel::StateColumn), QStringList({"失败", "待发送", "成功"}));

    const struct {
        QString filter;
        QStringList ips;
    } filters[] = {{"失败", {"127.0.0.9"}}, {"LOBBY", {"lobby.site"}}, {"东门", {"127.0.0.10"}}, {"0.0.1", {"127.0.0.10"}}};
    for (const auto& f : filters) {
        // Each filter replaces the last. LOBBY shows that case is ignored, and 0.0.1 that a part
        // of an address is enough.
        proxy.setFilterFixedString(f.filter);
        EXPECT_EQ(column(0), f.ips) << f.filter.toStdString();
    }
}

}  // namespace
