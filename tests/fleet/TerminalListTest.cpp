// The terminal list: its columns, its rows, and the encodings a spreadsheet
// saves it in.

#include "fleet/TerminalList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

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

// The headers a Chinese spreadsheet has, and the program's own: each names
// its column whatever the case and the blanks around it; others are kept.
TEST(TerminalListTest, HeaderNamesInEnglishAndChinese)
{
    using Row = std::tuple<std::string, std::string, std::optional<std::string>, std::vector<std::string>>;
    const struct {
        const char* name;
        std::string text;
        Row row;
    } cases[] = {
        {"Excel", "序号,IP,名称,密码\n1,127.0.0.21,A栋大厅,pw1\n", {"127.0.0.21", "A栋大厅", "pw1", {"1"}}},
        {"WindowTitles", "IP,名称,密码\n127.0.0.21,大厅,pw\n", {"127.0.0.21", "大厅", "pw", {}}},
        {"LongNames", " IP地址 ,设备名称,设备密码,备注\n127.0.0.21,门,pw,新装\n", {"127.0.0.21", "门", "pw", {"新装"}}},
        {"AddressAndPlace", "位置,地址\n东门,127.0.0.21\n", {"127.0.0.21", "东门", std::nullopt, {}}},
        {"MixedCase", "设备IP,NAME,PassWord\n127.0.0.21,x,y\n", {"127.0.0.21", "x", "y", {}}},
        {"English", "ip,password,name\n127.0.0.21,y,x\n", {"127.0.0.21", "x", "y", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalList list = parseTerminalList(c.text);
        ASSERT_FALSE(list.error) << list.error->message;
        ASSERT_EQ(list.terminals.size(), 1u);
        const Terminal& t = list.terminals[0];
        EXPECT_EQ(Row(t.ip, t.name, t.password, t.otherFields), c.row);
        EXPECT_FALSE(list.headerMissing);
    }
}

// A header row without an address column names what it found; a list that
// starts with an address has no header row and is read as ip,name,password.
TEST(TerminalListTest, HeaderRowMissingOrWithoutAddress)
{
    const TerminalList noAddress = parseTerminalList("序号, 名称 ,密码\n1,a,b\n");
    ASSERT_TRUE(noAddress.error);
    EXPECT_EQ(noAddress.error->line, 1u);
    EXPECT_EQ(noAddress.error->chineseMessage,
              "标题行中没有地址列（ip、IP、IP地址、地址或设备IP），找到的列为：序号、名称、密码");
    EXPECT_NE(noAddress.error->message.find("序号, 名称, 密码"), std::string::npos) << noAddress.error->message;

    const TerminalList twice = parseTerminalList("IP,地址\n127.0.0.2,127.0.0.3\n");
    ASSERT_TRUE(twice.error);
    EXPECT_EQ(twice.error->chineseMessage, "“IP”和“地址”两列重复，请删除其中一列");

    const TerminalList headerless = parseTerminalList("127.0.0.21,大厅,pw,新装\n127.0.0.22\n");
    ASSERT_FALSE(headerless.error) << headerless.error->message;
    EXPECT_TRUE(headerless.headerMissing);
    ASSERT_EQ(headerless.terminals.size(), 2u);
    EXPECT_EQ(headerless.terminals[0].line, 1u);
    EXPECT_EQ(headerless.terminals[0].name, "大厅");
    EXPECT_EQ(headerless.terminals[0].password, "pw");
    EXPECT_EQ(headerless.terminals[0].otherFields, std::vector<std::string>{"新装"});
    // Digits and dots meant as an address are no header either.
    const TerminalList badFirst = parseTerminalList("127.0.0.300,a\n");
    ASSERT_TRUE(badFirst.error);
    EXPECT_EQ(badFirst.error->line, 1u);
}

// Saving a list that was read keeps each column of the file in its place
// under its header; a name typed into a list without names adds the column.
TEST(TerminalListTest, WrittenListKeepsTheColumnsItWasReadWith)
{
    const TerminalList read = parseTerminalList("序号,IP,名称,密码,备注\r\n1,127.0.0.21,大厅,pw,\"新装, 待验\"\r\n2,127.0.0.22,,,\r\n");
    ASSERT_FALSE(read.error) << read.error->message;
    std::vector<Terminal> terminals = read.terminals;
    terminals.push_back({"127.0.0.23", "东门", std::nullopt, 0});  // added: its other fields are empty
    EXPECT_EQ(terminalListCsv(terminals, read.columns),
              "\xEF\xBB\xBF序号,IP,名称,密码,备注\r\n1,127.0.0.21,大厅,pw,\"新装, 待验\"\r\n2,127.0.0.22,,,\r\n"
              ",127.0.0.23,东门,,\r\n");

    const TerminalList addressesOnly = parseTerminalList("设备IP,楼层\n127.0.0.21,3\n");
    terminals = addressesOnly.terminals;
    EXPECT_EQ(terminalListCsv(terminals, addressesOnly.columns), "\xEF\xBB\xBF设备IP,楼层\r\n127.0.0.21,3\r\n");
    terminals[0].name = "大厅";
    EXPECT_EQ(terminalListCsv(terminals, addressesOnly.columns),
              "\xEF\xBB\xBF设备IP,楼层,name\r\n127.0.0.21,3,大厅\r\n");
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
        parseTerminalList("ip,name\n127.0.0.2,a\n127.0.0.3,b\n127.0.0.2,c\n127.0.0.2,d\n");
    ASSERT_FALSE(list.error);
    ASSERT_EQ(list.terminals.size(), 2u);
    EXPECT_EQ(list.terminals[0].name, "a");
    ASSERT_EQ(list.duplicates.size(), 2u);
    EXPECT_EQ(list.duplicates[0].ip, "127.0.0.2");
    EXPECT_EQ(list.duplicates[0].firstLine, 2u);
    EXPECT_EQ(list.duplicates[0].line, 4u);
    EXPECT_EQ(list.duplicates[1].firstLine, 2u);
    EXPECT_EQ(list.duplicates[1].line, 5u);
}

// Each terminal is named by its canonical address, so two spellings of one
// address are one terminal; names and unusable text stay as written.
TEST(TerminalListTest, AddressesInCanonicalForm)
{
    const TerminalList list = parseTerminalList(
        "ip,name,password\n"
        "192.168.1.021,a,pw\n"
        "１９２。１６８。１。２２,b,\n"
        "terminal-7.site,c,\n"
        "::FFFF:192.168.1.23,d,\n"
        "127.0.0.1:8090,e,\n"
        "192.168.1.21,f,pw\n"
        " 192.168.001.22 ,g,\n"
        "127.0.0.1:8090,h,\n");
    ASSERT_FALSE(list.error) << list.error->message;
    std::vector<std::string> ips;
    for (const Terminal& terminal : list.terminals) ips.push_back(terminal.ip);
    EXPECT_EQ(ips, (std::vector<std::string>{"192.168.1.21", "192.168.1.22", "terminal-7.site", "192.168.1.23",
                                             "127.0.0.1:8090"}));
    ASSERT_EQ(list.duplicates.size(), 3u);
    EXPECT_EQ(list.duplicates[0].ip, "192.168.1.21");
    EXPECT_EQ(list.duplicates[0].firstLine, 2u);
    EXPECT_EQ(list.duplicates[0].line, 7u);
    EXPECT_EQ(list.duplicates[1].ip, "192.168.1.22");
    EXPECT_EQ(list.duplicates[1].firstLine, 3u);
    EXPECT_EQ(list.duplicates[1].line, 8u);
    // Text that is no address is still one terminal.
    EXPECT_EQ(list.duplicates[2].ip, "127.0.0.1:8090");
}

// Nothing of such a list is sent: the error names the row and what is wrong.
TEST(TerminalListTest, InvalidIpOrConflictingPasswordsStopTheList)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
        std::string message;
    } cases[] = {
        {"OutOfRange", "ip\n127.0.0.2\n127.0.3.300\n", 3, "invalid IP address \"127.0.3.300\""},
        {"ThreeParts", "ip\n127.0.1\n", 2, "invalid IP address \"127.0.1\""},
        {"EmptyIpWithAName", "ip,name\n127.0.0.2,a\n ,Blank\n", 3, "the ip is empty"},
        {"FullWidthOutOfRange", "ip\n 127。0。3。300 \n", 2, "invalid IP address \"127。0。3。300\""},
        {"OtherPassword", "ip,password\n127.0.0.21,a\n127.0.0.2,a\n127.0.0.021,b\n", 4,
         "127.0.0.21 is on lines 2 and 4 with different passwords"},
        {"PasswordAgainstConfigured", "ip,password\n127.0.0.21,\n127.0.0.021,a\n", 3,
         "127.0.0.21 is on lines 2 and 3 with different passwords"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalList list = parseTerminalList(c.text);
        ASSERT_TRUE(list.error);
        EXPECT_EQ(list.error->line, c.line);
        EXPECT_EQ(list.error->message, c.message);
    }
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

// What an installer pastes: cells copied from a spreadsheet (tabs) or typed
// as ip[,name[,password]], with or without the file's header row.
TEST(TerminalListTest, PastedRows)
{
    using Row = std::tuple<std::string, std::string, std::optional<std::string>, std::size_t>;
    const struct {
        const char* name;
        std::string text;
        std::vector<Row> rows;
    } cases[] = {
        {"AddressesOnly", "192.168.1.021\r\n\r\n192.168.1.22\r\n",
         {{"192.168.1.21", "", std::nullopt, 1}, {"192.168.1.22", "", std::nullopt, 3}}},
        {"Typed", " 127.0.0.2 , Lobby, pw \n127.0.0.3,,\n",
         {{"127.0.0.2", "Lobby", " pw ", 1}, {"127.0.0.3", "", std::nullopt, 2}}},
        {"FromSpreadsheet", "127.0.0.2\tWest, 2nd floor\tpw\textra\n127.0.0.3\t\t\n\t\t\n",
         {{"127.0.0.2", "West, 2nd floor", "pw", 1}, {"127.0.0.3", "", std::nullopt, 2}}},
        {"WithHeader", "name\tIP\n大厅\t127.0.0.2\n", {{"127.0.0.2", "大厅", std::nullopt, 2}}},
        {"Nothing", " \n\t\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalList list = parsePastedTerminals(c.text);
        ASSERT_FALSE(list.error) << list.error->message;
        std::vector<Row> rows;
        for (const Terminal& t : list.terminals) rows.emplace_back(t.ip, t.name, t.password, t.line);
        EXPECT_EQ(rows, c.rows);
    }
}

// A bad row stops the paste with its line, and nothing of it is kept.
TEST(TerminalListTest, PastedRowErrorsNameTheLine)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
    } cases[] = {
        {"InvalidAddress", "127.0.0.2\n127.0.0.300\n", 2},
        {"EmptyAddress", "127.0.0.2,a\n,b\n", 2},
        {"HeaderWithoutIpTwice", "ip\tip\n127.0.0.2\t127.0.0.3\n", 1},
        {"Unclosed", "127.0.0.2\n127.0.0.3,\"x\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalList list = parsePastedTerminals(c.text);
        ASSERT_TRUE(list.error);
        EXPECT_EQ(list.error->line, c.line);
        EXPECT_TRUE(list.terminals.empty());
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

// Excel's "Unicode text": UTF-16LE with its mark, tabs between the cells.
TEST_F(TerminalFileTest, ReadsTabSeparatedUnicodeText)
{
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : std::u16string(u"ip\tname\r\n127.0.0.2\t大厅\r\n")) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    const TerminalList list = readTerminalFile(write(utf16));
    ASSERT_FALSE(list.error) << list.error->message;
    ASSERT_EQ(list.terminals.size(), 1u);
    EXPECT_EQ(list.terminals[0].ip, "127.0.0.2");
    EXPECT_EQ(list.terminals[0].name, "大厅");
}

// What this program writes, the reader gives back as it was: quotes, commas,
// blanks in a password, an unset password.
TEST_F(TerminalFileTest, WrittenListReadsBack)
{
    std::vector<Terminal> terminals(3);
    terminals[0] = {"192.168.1.21", "West, \"2nd\" floor", " p,w ", 0};
    terminals[1] = {"terminal-7.site", "大厅", std::nullopt, 0};
    terminals[2] = {"::1", "", "=1+1", 0};
    const std::string bytes = terminalListCsv(terminals);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.substr(3, bytes.find('\n') - 2), "ip,name,password\r\n");
    const TerminalList list = readTerminalFile(write(bytes));
    ASSERT_FALSE(list.error) << list.error->message;
    ASSERT_EQ(list.terminals.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.terminals[i].ip, terminals[i].ip);
        EXPECT_EQ(list.terminals[i].name, terminals[i].name);
        EXPECT_EQ(list.terminals[i].password, terminals[i].password);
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
