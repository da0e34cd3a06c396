// A batch run and its report against stand-in terminals on loopback
// addresses: a slow disk holds up no terminal, a report that cannot be
// written stops the sending, and a stop at once hands the report the
// unfinished terminals' rows in one piece.

#include "testsupport/Wine.h"
#include "fleet/BatchRun.h"

#include "ScriptedStorage.h"

#include "testsupport/LoopbackTerminals.h"
#include "text/Csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace fleet {
namespace {

using namespace std::chrono_literals;
using test::openScripted;
using test::ScriptedStorage;
using testsupport::FakeTerminal;
using testsupport::LoopbackTerminal;

FieldMap siteFields()
{
    FieldMap fields;
    fields.setText("pass", "config-pass");
    fields.setText("newPass", "new-pass");
    fields.setText("heartEdit", "http://10.0.0.1:8888/heart");
    fields.setText("TaskInterfaceEdit", "http://10.0.0.1:8888/task");
    fields.setText(commands::intervalControl, "10");
    return fields;
}

std::size_t recordCount(const std::string& bytes)
{
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

struct Site {
    std::vector<std::unique_ptr<LoopbackTerminal>> terminals;
    std::vector<TerminalJob> jobs;

    Site(int count, const SettingList& settings, const FakeTerminal::Script& script = {})
    {
        for (int i = 0; i < count; ++i) {
            terminals.push_back(script.empty() ? std::make_unique<LoopbackTerminal>()
                                               : std::make_unique<LoopbackTerminal>(script));
            TerminalJob job;
            job.terminal.ip = terminals.back()->ip();
            job.terminal.name = "t" + std::to_string(i);
            job.settings = settings;
            jobs.push_back(std::move(job));
        }
    }
    int contacted() const
    {
        return static_cast<int>(std::count_if(terminals.begin(), terminals.end(),
                                              [](const auto& terminal) { return terminal->connections() > 0; }));
    }
};

std::size_t count(const std::vector<TerminalOutcome>& outcomes, RowResult result)
{
    std::size_t rows = 0;
    for (const TerminalOutcome& outcome : outcomes)
        rows += static_cast<std::size_t>(std::count_if(outcome.rows.begin(), outcome.rows.end(),
                                                       [&](const ReportRow& row) { return row.result == result; }));
    return rows;
}

// Every write and sync takes the disk 80 ms. Quick terminals with a one
// second deadline all take everything: nothing waits for the disk.
TEST(BatchRunTest, ASlowDiskHoldsUpNoTerminal)
{
    Site site(24, parseSettingList("heartbeat,task").settings);
    ScriptedStorage::Disk disk;
    disk.delay = 80ms;
    std::unique_ptr<ReportWriter> report = openScripted(disk, ReportWriter::kSyncEvery);
    ASSERT_TRUE(report);
    std::atomic<bool> cancel{false}, stopNow{false};
    const FieldMap fields = siteFields();
    const BatchRun run{site.jobs, fields, {8, std::chrono::seconds(1)}, *report};
    std::vector<TerminalOutcome> outcomes = runBatch(run, {cancel, stopNow}, {});
    EXPECT_EQ(count(outcomes, RowResult::Ok), 48u);
    for (const TerminalOutcome& outcome : outcomes) {
        for (const ReportRow& row : outcome.rows)
            EXPECT_EQ(row.result, RowResult::Ok) << row.ip << " " << row.setting << ": " << row.message;
    }
    const ReportClosing closing = report->close(takeAllRows({}, outcomes), {});
    EXPECT_TRUE(closing.written);
    EXPECT_EQ(recordCount(disk.written), 1u + 48u) << "the .partial lacks rows";
}

// The .partial cannot take a row: no further request starts (a terminal
// under way ends its request), the rest is skipped, and the report is whole.
TEST(BatchRunTest, AReportThatCannotBeWrittenStopsTheSending)
{
    // Each answer takes a while, so the disk's error is known before the
    // request after the failed row has its answer.
    Site site(12, parseSettingList("task").settings, {FakeTerminal::pause(150ms),
                                                      FakeTerminal::send(testsupport::httpAnswer("{\"success\":true}"))});
    ScriptedStorage::Disk disk;
    disk.failWrite = 1;  // the first row after the header
    disk.failForGood = true;
    std::unique_ptr<ReportWriter> report = openScripted(disk, ReportWriter::kSyncEvery);
    ASSERT_TRUE(report);
    std::atomic<bool> cancel{false}, stopNow{false};
    const FieldMap fields = siteFields();
    const BatchRun run{site.jobs, fields, {1, std::chrono::seconds(5)}, *report};
    std::vector<TerminalOutcome> outcomes = runBatch(run, {cancel, stopNow}, {});
    // The first terminal's row failed while the second one's request was under way.
    EXPECT_LE(site.contacted(), 2) << "requests went on after the report failed";
    EXPECT_EQ(count(outcomes, RowResult::Ok), static_cast<std::size_t>(site.contacted()));
    EXPECT_EQ(count(outcomes, RowResult::Skipped), 12u - static_cast<std::size_t>(site.contacted()));
    const ReportClosing closing = report->close(takeAllRows({}, outcomes), {});
    EXPECT_TRUE(closing.partialError);
    EXPECT_TRUE(closing.written);
    EXPECT_EQ(recordCount(disk.replaced), 1u + 12u);
}

// Stopped at once with every terminal in the middle of a request: their
// rows (one under way, the rest not sent) go to the disk in one write.
TEST(BatchRunTest, AStopAtOnceHandsOverTheUnfinishedRowsInOnePiece)
{
    Site site(6, parseSettingList("heartbeat,task,task-result").settings,
              {FakeTerminal::pause(1200ms), FakeTerminal::send(testsupport::httpAnswer("{\"success\":true}"))});
    ScriptedStorage::Disk disk;
    std::unique_ptr<ReportWriter> report = openScripted(disk, ReportWriter::kSyncEvery);
    ASSERT_TRUE(report);
    std::atomic<bool> cancel{false}, stopNow{false};
    std::thread stopper([&] {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (site.contacted() < 6 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
        cancel = stopNow = true;
    });
    const FieldMap fields = siteFields();
    const BatchRun run{site.jobs, fields, {6, std::chrono::seconds(10)}, *report};
    std::vector<TerminalOutcome> outcomes = runBatch(run, {cancel, stopNow}, {});
    stopper.join();
    report->close(takeAllRows({}, outcomes), {});
    {
        const std::lock_guard lock(disk.mutex);
        ASSERT_EQ(disk.writes.size(), 2u) << "the header, then every stop row at once";
        EXPECT_EQ(recordCount(disk.writes[1]), 18u);
        EXPECT_EQ(disk.syncs.size(), 2u);
    }
    // The requests under way end before their terminals go.
    std::this_thread::sleep_for(1300ms);
}

}  // namespace
}  // namespace fleet
