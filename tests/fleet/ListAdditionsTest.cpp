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
        {"ReaderError", "127.0.0.4\n127.0.0.256\n", "第 2 行：invalid IP address \"127.0.0.256\""},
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
