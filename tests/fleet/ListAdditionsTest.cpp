// Adding terminals to a list being edited: each address once, and a refused
// addition leaves the list as it was.

#include "fleet/ListAdditions.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

std::vector<Terminal> listOf(std::vector<std::string> ips)
{
    std::vector<Terminal> list;
    for (std::string& ip : ips) list.push_back({std::move(ip), "", std::nullopt, 0});
    return list;
}

TEST(ListAdditionsTest, AddsAfterTheListOrNothing)
{
    const struct {
        const char* name;
        std::string pasted;
        std::string refusal;  // empty: added
    } cases[] = {
        {"New", "127.0.0.4\n127.0.0.5,b\n", ""},
        {"ListedInOtherSpelling", "127.0.0.4\n127.0.0.003\n", "第 2 行的 127.0.0.3 已在列表第 2 行"},
        {"TwiceInThePaste", "127.0.0.4\n127.0.0.5\n127.0.0.04\n", "127.0.0.4 在第 1 行和第 3 行重复"},
        {"ReaderError", "127.0.0.4\n127.0.0.256\n", "第 2 行：“127.0.0.256”不是有效的 IP 地址，请改正"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Terminal> list = listOf({"127.0.0.2", "127.0.0.3"});
        const std::optional<std::string> refusal = appendTerminals(list, parsePastedTerminals(c.pasted));
        if (c.refusal.empty()) {
            ASSERT_FALSE(refusal) << *refusal;
            ASSERT_EQ(list.size(), 4u);
            EXPECT_EQ(list[2].ip, "127.0.0.4");
            EXPECT_EQ(list[3].name, "b");
        } else {
            EXPECT_EQ(refusal.value_or(""), c.refusal);
            EXPECT_EQ(list.size(), 2u);
        }
    }
}

// Rows made without a line (an address range) name only the listed row.
TEST(ListAdditionsTest, RowsWithoutLineNameTheListedRow)
{
    std::vector<Terminal> list = listOf({"127.0.0.2", "127.0.0.3"});
    TerminalList incoming;
    incoming.terminals = listOf({"127.0.0.3"});
    EXPECT_EQ(appendTerminals(list, incoming).value_or(""), "127.0.0.3 已在列表第 2 行");
}

// An import into a list: listed addresses are skipped and counted by row,
// never a reason to refuse the rest; only a row that cannot be read is.
TEST(ListAdditionsTest, AddsTheNewAndCountsTheSkipped)
{
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> ips;  // the list afterwards
        std::string summary;
    } cases[] = {
        {"AllNew", "ip\n127.0.0.4\n127.0.0.5\n", {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"},
         "已添加 2 台终端。"},
        {"OneListed", "IP,名称\n127.0.0.4,a\n127.0.0.02,b\n127.0.0.5,c\n",
         {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, "已添加 2 台终端；跳过 1 行（地址已在列表中）：第 3 行。"},
        {"ListedAndTwiceInTheFile", "ip\n127.0.0.3\n127.0.0.6\n127.0.0.2\n127.0.0.6\n",
         {"127.0.0.2", "127.0.0.3", "127.0.0.6"},
         "已添加 1 台终端；跳过 2 行（地址已在列表中）：第 2、4 行；跳过 1 行（与前面的行地址相同）：第 5 行。"},
        {"NothingNew", "ip\n127.0.0.2\n127.0.0.3\n", {"127.0.0.2", "127.0.0.3"},
         "已添加 0 台终端；跳过 2 行（地址已在列表中）：第 2、3 行。"},
        {"UnreadableRow", "ip\n127.0.0.4\n127.0.0.300\n", {"127.0.0.2", "127.0.0.3"},
         "第 3 行：“127.0.0.300”不是有效的 IP 地址，请改正"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Terminal> list = listOf({"127.0.0.2", "127.0.0.3"});
        const Addition addition = addNewTerminals(list, ListColumns{}, parseTerminalList(c.file));
        std::vector<std::string> ips;
        for (const Terminal& t : list) ips.push_back(t.ip);
        EXPECT_EQ(ips, c.ips);
        EXPECT_EQ(additionSummary(addition), c.summary);
    }
}

// The list's own other columns are filled from the incoming columns of the
// same header, wherever they stand; columns the list has not are left out.
TEST(ListAdditionsTest, OtherColumnsFollowTheirHeaders)
{
    const TerminalList base = parseTerminalList("序号,IP,备注\n1,127.0.0.2,门厅\n");
    std::vector<Terminal> list = base.terminals;
    const Addition addition =
        addNewTerminals(list, base.columns, parseTerminalList("备注,楼层,ip,序号\n东门,3,127.0.0.4,7\n"));
    ASSERT_EQ(addition.added, 1u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].otherFields, (std::vector<std::string>{"7", "东门"}));
    EXPECT_EQ(terminalListCsv(list, base.columns), "\xEF\xBB\xBF序号,IP,备注\r\n1,127.0.0.2,门厅\r\n7,127.0.0.4,东门\r\n");
}

TEST(ListAdditionsTest, FindsTheOtherRowOfAnAddress)
{
    const std::vector<Terminal> list = listOf({"127.0.0.2", "127.0.0.3", "127.0.0.2"});
    EXPECT_EQ(findTerminal(list, "127.0.0.2"), 0u);
    EXPECT_EQ(findTerminal(list, "127.0.0.2", 0u), 2u);
    EXPECT_EQ(findTerminal(list, "127.0.0.3", 1u), std::nullopt);
    EXPECT_EQ(findTerminal(list, "127.0.0.9"), std::nullopt);
}

}  // namespace
}  // namespace fleet
