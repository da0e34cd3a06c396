// The arrival check's rows: which terminals it owes a row and waits for
// (a retry's carried rows included), and what each row says.

#include "fleet/ArrivalCheck.h"

#include "listener/LocalTime.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

ReportRow arrivalTestRow(std::string ip, std::string setting, RowResult result)
{
    ReportRow made;
    made.ip = std::move(ip);
    made.setting = std::move(setting);
    made.result = result;
    return made;
}

TerminalOutcome outcome(std::string ip, std::vector<ReportRow> rows)
{
    return {Terminal{std::move(ip), "", std::nullopt, 0}, std::move(rows), true};
}

TEST(ArrivalRowTest, DueRowsAndAwaitedCallbacksHeedCarriedRows)
{
    using R = RowResult;
    const std::vector<TerminalOutcome> outcomes{
        outcome("127.0.0.2", {arrivalTestRow("127.0.0.2", "heartbeat", R::Ok)}),
        outcome("127.0.0.3", {arrivalTestRow("127.0.0.3", "heartbeat", R::Refused)}),
        // A retry sent the task only: the heartbeat and its arrival are carried.
        outcome("127.0.0.4", {arrivalTestRow("127.0.0.4", "task", R::Ok)}),
        // The heartbeat is carried, but the earlier run checked no arrival.
        outcome("127.0.0.5", {arrivalTestRow("127.0.0.5", "task", R::Ok)}),
        // Sent again: this run's heartbeat counts, not the carried one.
        outcome("127.0.0.6", {arrivalTestRow("127.0.0.6", "heartbeat", R::Failed)}),
        outcome("127.0.0.7", {arrivalTestRow("127.0.0.7", "task", R::Ok)}),
    };
    const std::vector<ReportRow> carried{
        arrivalTestRow("127.0.0.4", "heartbeat", R::Ok), arrivalTestRow("127.0.0.4", "arrival", R::Ok),
        arrivalTestRow("127.0.0.5", "heartbeat", R::Ok), arrivalTestRow("127.0.0.6", "heartbeat", R::Ok),
        arrivalTestRow("127.0.0.7", "heartbeat", R::Failed),
    };
    const std::vector<ArrivalDue> due = arrivalsDue(outcomes, carried);
    ASSERT_EQ(due.size(), outcomes.size());
    const bool rowWanted[] = {true, true, false, true, true, true};
    const bool awaited[] = {true, false, false, true, false, false};
    for (std::size_t i = 0; i < due.size(); ++i) {
        EXPECT_EQ(due[i].row, rowWanted[i]) << outcomes[i].terminal.ip;
        EXPECT_EQ(due[i].awaited, awaited[i]) << outcomes[i].terminal.ip;
    }
    EXPECT_EQ(awaitedCallbacks(due), 2u);
}

// A callback that came is an arrival, whatever became of the heartbeat setting.
TEST(ArrivalRowTest, WhatTheRowSays)
{
    listener::SenderRecord called;
    called.count = 1;
    called.first = listener::Clock::now();
    called.firstPath = "/heartEdit";
    const struct {
        const char* what;
        bool awaited;
        std::optional<listener::SenderRecord> record;
        bool interrupted;
        RowResult result;
        Cause cause;
    } cases[] = {
        {"called", true, called, false, RowResult::Ok, Cause::Arrived},
        {"called though its heartbeat was refused", false, called, false, RowResult::Ok, Cause::Arrived},
        {"called, then a stop", true, called, true, RowResult::Ok, Cause::Arrived},
        {"silent", true, std::nullopt, false, RowResult::Failed, Cause::NoCallback},
        {"silent, then a stop", true, std::nullopt, true, RowResult::Skipped, Cause::Interrupted},
        {"not awaited", false, std::nullopt, false, RowResult::Skipped, Cause::HeartbeatNotOk},
    };
    const Terminal terminal{"127.0.0.2", "Gate", std::nullopt, 0};
    for (const auto& c : cases) {
        const ReportRow made =
            arrivalRow(terminal, c.awaited, c.record, std::chrono::seconds(20), c.interrupted, Language::English);
        EXPECT_EQ(made.setting, kArrivalSetting);
        EXPECT_EQ(made.name, "Gate");
        EXPECT_EQ(made.result, c.result) << c.what;
        EXPECT_EQ(made.cause, c.cause) << c.what;
    }
    const ReportRow arrived =
        arrivalRow(terminal, false, called, std::chrono::seconds(20), false, Language::Chinese);
    EXPECT_TRUE(arrived.message.starts_with("回调已到达（首次 ")) << arrived.message;
    EXPECT_TRUE(arrived.message.ends_with(" /heartEdit）")) << arrived.message;
    // The row's time is when the callback came, not when the wait ended.
    listener::SenderRecord earlier = called;
    earlier.first = listener::Clock::now() - std::chrono::hours(3);
    EXPECT_EQ(arrivalRow(terminal, true, earlier, std::chrono::seconds(20), false, Language::English).time,
              listener::formatLocalDateTime(*earlier.first).substr(0, 19));
    const ReportRow silent = arrivalRow(terminal, true, std::nullopt, std::chrono::seconds(20), false, Language::English);
    EXPECT_TRUE(silent.message.ends_with(" (waited 20 s)")) << silent.message;
}

}  // namespace
}  // namespace fleet
