// The table of who called, and the report made from it.

#include "listener/CallbackReport.h"
#include "listener/CallbackTable.h"
#include "listener/LocalTime.h"
#include "listener/RefusalNote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace listener {
namespace {

using namespace std::chrono_literals;

// Whole seconds, and each arrival below is this instant or a whole number of seconds after it, so
// the expected times are exact and no test waits for the clock.
const Clock::time_point kStart = Clock::from_time_t(1700000000);

TEST(CallbackTableTest, CountsPerSenderWithPathsExpectedFirst) {
    CallbackTable table({{"127.0.0.2", "大门"}, {"127.0.0.3", "Lift, east"}, {"127.0.0.2", "duplicate"}});
    EXPECT_EQ(table.expectedCount(), 2u);

    // A sender that is not on the list is still recorded, but it has no name and leaves the
    // arrived count at 0.
    const CallbackTable::Arrival stranger = table.record("127.0.0.9", kStart, "/x");
    EXPECT_FALSE(stranger.firstFromExpected);
    EXPECT_EQ(stranger.name, "");
    EXPECT_EQ(stranger.arrived, 0u);

    // The IPv4-mapped spelling is the same sender as 127.0.0.2. This is the second call of all but
    // the first from an expected address, hence 1 of 2 arrived; the flag is false again on that
    // sender's next call.
    const CallbackTable::Arrival first = table.record("::ffff:127.0.0.2", kStart + 1s, "/HeartBeat?sn=1");
    EXPECT_TRUE(first.firstFromExpected);
    EXPECT_EQ(first.name, "大门");
    EXPECT_EQ(first.arrived, 1u);
    EXPECT_EQ(first.expected, 2u);
    EXPECT_FALSE(table.record("127.0.0.2", kStart + 2s, "/eventCallBack").firstFromExpected);
    table.record("127.0.0.2", kStart + 3s, "/HeartBeat?sn=2");

    // Expected terminals come first, in the order of the list and whether or not they called. The
    // stranger follows them although it called before anyone else.
    const std::vector<SenderRecord> rows = table.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ip, "127.0.0.2");
    EXPECT_EQ(rows[0].count, 3u);
    EXPECT_EQ(rows[0].first, kStart + 1s);
    EXPECT_EQ(rows[0].last, kStart + 3s);
    // The query is cut off before a path is kept, so a changing sn does not make a new path each
    // time.
    EXPECT_EQ(rows[0].firstPath, "/HeartBeat");
    using Paths = std::vector<std::pair<std::string, std::uint64_t>>;
    // The calls with sn=1 and sn=2 share one entry. The entries add up to the row's count: 2 + 1 =
    // 3.
    EXPECT_EQ(rows[0].paths, (Paths{{"/HeartBeat", 2}, {"/eventCallBack", 1}}));
    EXPECT_EQ(rows[1].ip, "127.0.0.3");
    EXPECT_EQ(rows[1].count, 0u);
    // A terminal that has not called has no first time at all, rather than a zero one.
    EXPECT_FALSE(rows[1].first);
    EXPECT_EQ(rows[2].ip, "127.0.0.9");
    EXPECT_FALSE(rows[2].expected);

    const std::vector<SenderRecord> missing = table.missing();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].name, "Lift, east");
    EXPECT_EQ(table.arrivedCount(), 1u);
}

TEST(CallbackTableTest, ExpectedAddressesMatchInAnySpelling) {
    CallbackTable table({{"::FFFF:10.0.0.1", "a"},
                         {"fe80:0:0::1", "b"},
                         {"192.168.1.021", "c"},
                         {"１２７。０。０。０２１", "d"},
                         {"10.0.0.001", "a again"}});
    EXPECT_EQ(table.expectedCount(), 4u);
    EXPECT_TRUE(table.record("10.0.0.1", kStart, "/").firstFromExpected);
    EXPECT_TRUE(table.record("fe80::1", kStart, "/").firstFromExpected);
    EXPECT_EQ(table.record("192.168.1.21", kStart, "/").name, "c");
    EXPECT_EQ(table.record("::ffff:127.0.0.21", kStart, "/").name, "d");
    EXPECT_EQ(table.arrivedCount(), 4u);
    // The row holds the plain spelling, whichever one was listed or asked for.
    EXPECT_EQ(table.find("192.168.001.021")->ip, "192.168.1.21");
    // Still four rows: had one spelling failed to match, its call would have added a stranger's
    // row.
    EXPECT_EQ(table.rows().size(), 4u);
}

// The first kMaxPathsPerSender paths get an entry each; later new ones are added up in a single
// last entry named kOtherPaths. With a cap of 10, for example, the 1000 paths here would leave 11
// entries, the last with a count of 990. The row's own count still takes in each call.
TEST(CallbackTableTest, ASenderInventingPathsCannotGrowItsRowWithoutEnd) {
    CallbackTable table;
    for (int i = 0; i < 1000; ++i) table.record("127.0.0.5", kStart, "/p" + std::to_string(i));
    const SenderRecord row = table.rows().at(0);
    EXPECT_EQ(row.count, 1000u);
    ASSERT_EQ(row.paths.size(), CallbackTable::kMaxPathsPerSender + 1);
    EXPECT_EQ(row.paths.back().first, CallbackTable::kOtherPaths);
    EXPECT_EQ(row.paths.back().second, 1000u - CallbackTable::kMaxPathsPerSender);
}

TEST(CallbackTableTest, PathsAreKeptEscaped) {
    CallbackTable table;
    // Escape, carriage return and line feed are stored as visible text, so a path taken from a
    // request cannot steer a console or break a line when the row is shown.
    table.record("127.0.0.5", kStart, "/a\x1b[2J\r\n");
    EXPECT_EQ(table.rows().at(0).paths.at(0).first, "/a\\x1B[2J\\r\\n");
}

TEST(CallbackReportTest, BomHeaderAndOneRowPerSenderAndExpectedTerminal) {
    // The comma and the quotes in the second name force its cell to be quoted, with each inner
    // quote doubled.
    CallbackTable table({{"127.0.0.2", "大门"}, {"127.0.0.3", "Lift, \"east\""}});
    table.record("127.0.0.2", kStart, "/HeartBeat");
    table.record("127.0.0.2", kStart + 10s, "/HeartBeat");
    table.record("127.0.0.2", kStart + 11s, "/eventCallBack");
    // A cell that begins with an equals sign could run as a formula in a spreadsheet. The report
    // puts an apostrophe before it, and its quotes make it a quoted cell too.
    table.record("127.0.0.9", kStart + 12s, "=HYPERLINK(\"http://x\")");
    RefusalLog refusals;
    refusals.note({kStart, "127.0.0.2", 413, "body over 32 MiB"});
    for (int i = 0; i < 3; ++i) refusals.note({kStart + 1s, "127.0.0.8", 400, "malformed request (bad method)"});

    // The times go through the same formatter as the report because their text depends on the time
    // zone of the machine.
    const std::string expected =
        "\xEF\xBB\xBF" "ip,name,first,last,count,refused,paths,expected\r\n"
        "127.0.0.2,大门," + formatLocalDateTime(kStart) + "," + formatLocalDateTime(kStart + 11s) +
        ",3,1,/HeartBeat=2;/eventCallBack=1,yes\r\n"
        "127.0.0.3,\"Lift, \"\"east\"\"\",,,0,0,,yes\r\n"
        "127.0.0.9,," + formatLocalDateTime(kStart + 12s) + "," + formatLocalDateTime(kStart + 12s) +
        ",1,0,\"'=HYPERLINK(\"\"http://x\"\")=1\",no\r\n"
        "127.0.0.8,,,,0,3,,no\r\n";
    EXPECT_EQ(formatCallbackReport(reportRows(table, refusals)), expected);
}

// Refusals are counted per sender, in any spelling of its address, by
// status and cause; they are not calls. The note says what a person needs
// to see why a terminal's callback never came.
TEST(CallbackTableTest, RefusalsAreCountedPerSenderAndNamedInItsNote) {
    CallbackTable table(std::vector<ExpectedTerminal>{{"127.0.0.2", "大门"}});
    auto refuse = [&](const char* ip, unsigned status, RefusalCause cause) {
        table.refuse({kStart, ip, status, "reason", cause});
    };
    // Twelve refusals under the mapped spelling land on the expected terminal's row, as calls do.
    for (int i = 0; i < 12; ++i) refuse("::ffff:127.0.0.2", 503, RefusalCause::MemoryBudget);
    refuse("127.0.0.9", 408, RefusalCause::TooSlow);
    refuse("127.0.0.9", 503, RefusalCause::TooManyConnections);
    refuse("127.0.0.9", 408, RefusalCause::TooSlow);
    // One real call beside three refusals: the two counts of a row are kept apart.
    table.record("127.0.0.9", kStart, "/HeartBeat");

    // The expected terminal was only refused, and the sender that did call is not expected, so
    // nobody has arrived.
    EXPECT_EQ(table.arrivedCount(), 0u);
    EXPECT_EQ(table.missing().size(), 1u) << "refused is not called";
    const std::optional<SenderRecord> gate = table.find("127.0.0.2");
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->count, 0u);
    EXPECT_EQ(gate->refused, 12u);
    const std::optional<SenderRecord> other = table.find("127.0.0.9");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->count, 1u);

    struct Case {
        SenderRecord record;
        std::string english;
        std::string chinese;
    };
    // Built by hand to get the singular, "1 request".
    SenderRecord once;
    once.refused = 1;
    once.refusals = {{501, RefusalCause::UnknownCoding, 1}};
    // With a single kind of refusal the total already gives its number, so none follows it; with
    // two kinds each carries its own, 2 + 1 = 3. A record without refusals gives an empty note in
    // both languages.
    const Case cases[] = {
        {*gate, "12 requests from this address refused: 503 memory budget",
         "本机拒绝了此地址的 12 个请求：503 本机接收内存已满"},
        {*other, "3 requests from this address refused: 408 body too slow (2), 503 too many connections (1)",
         "本机拒绝了此地址的 3 个请求：408 请求内容发送过慢 (2), 503 本机连接数已满 (1)"},
        {once, "1 request from this address refused: 501 unknown transfer coding",
         "本机拒绝了此地址的 1 个请求：501 传输编码不受支持"},
        {SenderRecord{}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalNote(c.record), c.english);
        EXPECT_EQ(refusalNoteInChinese(c.record), c.chinese);
    }
}

}  // namespace
}  // namespace listener
