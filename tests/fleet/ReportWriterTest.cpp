// The report as a run goes: rows in the .partial as they come, written by
// a thread of the report's own; syncs batched, a password row's at once; a
// write error that stops the .partial but not the report; the report in the
// list's order from memory, and the .partial kept when that fails.

#include "fleet/ReportWriter.h"

#include "ScriptedStorage.h"

#include "testsupport/TestFolder.h"
#include "text/Csv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fleet {
namespace {

using namespace std::chrono_literals;
using test::Clock;
using testsupport::TestFolder;
using test::openScripted;
using test::ScriptedStorage;

ReportRow writtenRow(std::string ip, std::string setting, RowResult result = RowResult::Ok)
{
    ReportRow made;
    made.ip = std::move(ip);
    made.setting = std::move(setting);
    made.result = result;
    return made;
}

// "ip setting" of each record of a report's bytes, in order.
std::vector<std::string> recordsOf(const std::string& bytes)
{
    std::vector<std::string> records;
    const text::CsvParse parse = text::parseCsv(bytes.substr(std::min<std::size_t>(3, bytes.size())));
    for (std::size_t i = 1; i < parse.records.size(); ++i)
        records.push_back(parse.records[i].fields.at(0) + " " + parse.records[i].fields.at(2));
    return records;
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}


// On the real disk: rows reach the .partial as they come (a kill keeps
// them), the report gets the list's order and its place is fixed when it is
// opened, and the .partial goes once the report is written.
TEST(ReportWriterTest, RowsGrowThePartialAndTheReportTakesTheListsOrder)
{
    TestFolder folder;
    TestFolder elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::error_code error;
    std::unique_ptr<ReportWriter> writer = ReportWriter::open("report.csv", {writtenRow("127.0.0.3", "task")}, error);
    ASSERT_TRUE(writer) << error.message();
    EXPECT_EQ(recordsOf(folder.read("report.csv.partial")), std::vector<std::string>{"127.0.0.3 task"});

    // Finishing order: the second terminal first, one setting at a time.
    writer->append({writtenRow("127.0.0.2", "password")});
    writer->append({writtenRow("127.0.0.2", "heartbeat")});
    writer->append({writtenRow("127.0.0.1", "heartbeat")});
    ASSERT_TRUE(waitFor([&] { return recordsOf(folder.read("report.csv.partial")).size() == 4; }));
    EXPECT_EQ(recordsOf(folder.read("report.csv.partial")),
              (std::vector<std::string>{"127.0.0.3 task", "127.0.0.2 password", "127.0.0.2 heartbeat",
                                        "127.0.0.1 heartbeat"}));

    // A relative name stays where it was opened, whatever the current folder is later.
    std::filesystem::current_path(elsewhere.path());
    const std::vector<Terminal> list{{"127.0.0.1", {}, {}, 2}, {"127.0.0.2", {}, {}, 3}, {"127.0.0.3", {}, {}, 4}};
    const ReportClosing closing = writer->close({writtenRow("127.0.0.3", "task"), writtenRow("127.0.0.2", "heartbeat"),
                                                 writtenRow("127.0.0.2", "password"), writtenRow("127.0.0.1", "heartbeat")},
                                                list);
    std::filesystem::current_path(before);
    EXPECT_TRUE(closing.written) << closing.error.message();
    EXPECT_FALSE(closing.partialError);
    EXPECT_EQ(recordsOf(folder.read("report.csv")),
              (std::vector<std::string>{"127.0.0.1 heartbeat", "127.0.0.2 password", "127.0.0.2 heartbeat",
                                        "127.0.0.3 task"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "report.csv.partial"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "report.csv"));
}

// A sync costs the disk: one per interval at most, however many rows come,
// except for a password row, whose sync follows at once.
TEST(ReportWriterTest, SyncsAreBatchedAndAPasswordRowIsSyncedAtOnce)
{
    ScriptedStorage::Disk disk;
    constexpr auto kInterval = 1500ms;
    std::unique_ptr<ReportWriter> writer = openScripted(disk, kInterval);
    ASSERT_TRUE(writer);
    const std::size_t atOpen = disk.syncCount();  // the header is on the disk before open returns
    EXPECT_EQ(atOpen, 1u);

    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) writer->append({writtenRow("127.0.0.1", "task")});
    ASSERT_TRUE(waitFor([&] { return disk.writeCount() >= 2; }));
    std::this_thread::sleep_for(200ms);
    if (Clock::now() - start < kInterval - 300ms) {
        EXPECT_EQ(disk.syncCount(), atOpen) << "a row was synced at once";
    }

    const auto asked = Clock::now();
    writer->append({writtenRow("127.0.0.1", "password")});
    ASSERT_TRUE(waitFor([&] { return disk.syncCount() > atOpen; }));
    EXPECT_LT(Clock::now() - asked, kInterval - 300ms) << "the password row waited for the interval";

    // The rows that come after it are synced when the interval is up, not before.
    const std::size_t afterPassword = disk.syncCount();
    writer->append({writtenRow("127.0.0.2", "task")});
    ASSERT_TRUE(waitFor([&] { return disk.syncCount() > afterPassword; }, 5000ms));
    {
        const std::lock_guard lock(disk.mutex);
        EXPECT_GE(disk.syncs.back() - disk.syncs[afterPassword - 1], kInterval - 50ms);
    }
    writer->close({}, {});
}

// The disk takes its time: rows are handed over at once from any thread,
// and the report still gets every one of them.
TEST(ReportWriterTest, ASlowDiskHoldsUpNoAppend)
{
    ScriptedStorage::Disk disk;
    disk.delay = 150ms;
    std::unique_ptr<ReportWriter> writer = openScripted(disk, ReportWriter::kSyncEvery);
    ASSERT_TRUE(writer);
    std::vector<std::thread> terminals;
    std::atomic<long long> slowestAppendMs{0};
    for (int t = 0; t < 4; ++t) {
        terminals.emplace_back([&, t] {
            for (const char* setting : {"password", "heartbeat", "task", "task-result", "photo"}) {
                const auto start = Clock::now();
                writer->append({writtenRow("127.0.0." + std::to_string(t + 1), setting)});
                const long long ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                if (ms > slowestAppendMs) slowestAppendMs = ms;
            }
        });
    }
    for (std::thread& thread : terminals) thread.join();
    EXPECT_LT(slowestAppendMs.load(), 100) << "an append waited for the disk";

    const ReportClosing closing = writer->close({}, {});
    EXPECT_TRUE(closing.written);
    EXPECT_EQ(recordsOf(disk.written).size(), 20u) << "rows handed over were not all written before the close";
}

// A write error, once or for good: the .partial takes nothing more (so it
// never holds a row after a gap), the run is told, and the report is whole
// all the same, from memory.
TEST(ReportWriterTest, AWriteErrorEndsThePartialButNotTheReport)
{
    for (const bool forGood : {false, true}) {
        SCOPED_TRACE(forGood ? "fails for good" : "fails once");
        ScriptedStorage::Disk disk;
        disk.failWrite = 3;  // the header, two rows, then the third row
        disk.failForGood = forGood;
        std::unique_ptr<ReportWriter> writer = openScripted(disk, ReportWriter::kSyncEvery);
        ASSERT_TRUE(writer);
        std::vector<ReportRow> all;
        for (int i = 1; i <= 3; ++i) {
            all.push_back(writtenRow("127.0.0." + std::to_string(i), "task"));
            writer->append({all.back()});
            ASSERT_TRUE(waitFor([&] { return disk.writeCount() == static_cast<std::size_t>(i) + 1; }));
        }
        ASSERT_TRUE(waitFor([&] { return writer->failed().load(); }));
        EXPECT_EQ(writer->failure(), std::errc::no_space_on_device);
        all.push_back(writtenRow("127.0.0.4", "task", RowResult::Skipped));
        writer->append({all.back()});

        const ReportClosing closing = writer->close(all, {});
        EXPECT_EQ(disk.writeCount(), 4u) << "the .partial took more after its error";
        EXPECT_EQ(recordsOf(disk.written), (std::vector<std::string>{"127.0.0.1 task", "127.0.0.2 task"}));
        ASSERT_TRUE(closing.partialError);
        EXPECT_EQ(*closing.partialError, std::errc::no_space_on_device);
        EXPECT_TRUE(closing.written);
        EXPECT_EQ(recordsOf(disk.replaced).size(), 4u);
        EXPECT_TRUE(disk.partialRemoved);
    }
}

// The report cannot be written (no space for it, or something in its
// place): the .partial stays, with every row, and nothing claims otherwise.
TEST(ReportWriterTest, WhenTheReportCannotBeWrittenThePartialStays)
{
    ScriptedStorage::Disk disk;
    disk.finalError = std::make_error_code(std::errc::no_space_on_device);
    std::unique_ptr<ReportWriter> writer = openScripted(disk, ReportWriter::kSyncEvery);
    ASSERT_TRUE(writer);
    writer->append({writtenRow("127.0.0.1", "task")});
    const ReportClosing full = writer->close({writtenRow("127.0.0.1", "task")}, {});
    EXPECT_FALSE(full.written);
    EXPECT_EQ(full.error, std::errc::no_space_on_device);
    EXPECT_FALSE(full.partialError);
    EXPECT_FALSE(disk.partialRemoved);
    EXPECT_EQ(recordsOf(disk.written), std::vector<std::string>{"127.0.0.1 task"});

    // On the real disk: a folder where the report should go.
    TestFolder folder;
    std::filesystem::create_directory(folder / "report.csv");
    std::unique_ptr<ReportWriter> real = ReportWriter::open(text::pathToUtf8(folder / "report.csv"), {});
    ASSERT_TRUE(real);
    real->append({writtenRow("127.0.0.1", "task")});
    const ReportClosing blocked = real->close({writtenRow("127.0.0.1", "task")}, {});
    EXPECT_FALSE(blocked.written);
    EXPECT_TRUE(blocked.error);
    EXPECT_EQ(recordsOf(folder.read("report.csv.partial")), std::vector<std::string>{"127.0.0.1 task"});

    // And one that cannot even start is refused before anything is sent.
    std::error_code error;
    EXPECT_FALSE(ReportWriter::open(text::pathToUtf8(folder / "missing" / "report.csv"), {}, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace fleet
