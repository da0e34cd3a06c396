// The terminal list: its columns, its rows, and the encodings a spreadsheet
// saves it in.

#include "fleet/TerminalList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fleet {
namespace {

TEST(TerminalListTest, ColumnsInAnyOrderAndCase)
{
    const TerminalList list = parseTerminalList(
        "Name,extra,PASSWORD,Ip\n"
        "Lobby,x,secret,127.0.0.2\n"
        " East ,y,, 127.0.0.3 \n"
        ",,,\n"
        " , ,\t,\n"
        "\"West, 2nd floor\",z,\" pw \",127.0.0.4\n");
    ASSERT_FALSE(list.error) << list.error->message;
    ASSERT_EQ(list.terminals.size(), 3u);
    EXPECT_EQ(list.terminals[0].ip, "127.0.0.2");
    EXPECT_EQ(list.terminals[0].name, "Lobby");
    EXPECT_EQ(list.terminals[0].password, "secret");
    EXPECT_EQ(list.terminals[0].line, 2u);
    // IP and name lose their blanks; an empty password means the configured one.
    EXPECT_EQ(list.terminals[1].ip, "127.0.0.3");
    EXPECT_EQ(list.terminals[1].name, "East");
    EXPECT_FALSE(list.terminals[1].password);
    // A password is kept exactly as written.
    EXPECT_EQ(list.terminals[2].name, "West, 2nd floor");
    EXPECT_EQ(list.terminals[2].password, " pw ");
    EXPECT_EQ(list.terminals[2].line, 6u);
}

TEST(TerminalListTest, IpColumnAloneIsEnough)
{
    const TerminalList list = parseTerminalList("ip\n127.0.0.2\n\n127.0.0.3");
    ASSERT_FALSE(list.error);
    ASSERT_EQ(list.terminals.size(), 2u);
    EXPECT_FALSE(list.terminals[1].password);
    EXPECT_EQ(list.terminals[1].name, "");
}

TEST(TerminalListTest, DuplicatesKeptOnceAndNamed)
{
    const TerminalList list =
        parseTerminalList("ip,name\n127.0.0.2,a\n127.0.0.3,b\n127.0.0.2,c\n127.0.0.2,d\n,e\n,f\n");
    ASSERT_FALSE(list.error);
    ASSERT_EQ(list.terminals.size(), 4u);
    EXPECT_EQ(list.terminals[0].name, "a");
    EXPECT_EQ(list.duplicateIps, std::vector<std::string>{"127.0.0.2"});
    // Rows without an IP are kept: each is reported as failed on its own.
    EXPECT_EQ(list.terminals[2].name, "e");
    EXPECT_EQ(list.terminals[3].name, "f");
}

TEST(TerminalListTest, BadFilesStopWithTheirLine)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
    } cases[] = {
        {"Empty", "", 0},
        {"BlankLinesOnly", "\n\n", 0},
        {"NoIpColumn", "\nname,password\nx,y\n", 2},
        {"IpColumnTwice", "ip,IP\n1,2\n", 1},
        {"MalformedRow", "ip,name\n127.0.0.2,\"Lobby\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalList list = parseTerminalList(c.text);
        ASSERT_TRUE(list.error);
        EXPECT_EQ(list.error->line, c.line);
    }
}

class TerminalFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& bytes)
    {
        std::ofstream(path_, std::ios::binary) << bytes;
        return path_.string();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                  ("fleet-terminals-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
};

// What Excel saves: "CSV UTF-8" has a byte order mark, plain "CSV" on a
// Chinese Windows is GBK. Both give the same list.
TEST_F(TerminalFileTest, ReadsBomAndGbkFiles)
{
    const std::string utf8 = "ip,name\r\n127.0.0.2,大厅\r\n";
    const std::string gbk = "ip,name\r\n127.0.0.2,\xB4\xF3\xCC\xFC\r\n";  // 大厅 in GBK
    for (const std::string& bytes : {"\xEF\xBB\xBF" + utf8, gbk, utf8}) {
        const TerminalList list = readTerminalFile(write(bytes));
        ASSERT_FALSE(list.error) << list.error->message;
        ASSERT_EQ(list.terminals.size(), 1u);
        EXPECT_EQ(list.terminals[0].ip, "127.0.0.2");
        EXPECT_EQ(list.terminals[0].name, "大厅");
    }
}

TEST_F(TerminalFileTest, UnreadableFileIsAnError)
{
    const TerminalList list = readTerminalFile((path_ / "missing.csv").string());
    ASSERT_TRUE(list.error);
    EXPECT_EQ(list.error->line, 0u);
}

}  // namespace
}  // namespace fleet
