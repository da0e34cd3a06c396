// One terminal's settings in order, with the skip rule and the new password;
// and many terminals at once. The device client is a stand-in here; the
// wire is tested against loopback terminals in the command-line tests.

#include "fleet/FleetRunner.h"
#include "fleet/Causes.h"
#include "fleet/TerminalRun.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace fleet {
namespace {

using device::FailureKind;
using device::RequestOutcome;

// One request as the run handed it over, copied so that its parameters can be examined after the
// run has returned.
struct Call {
    std::string path;
    device::ParamList paramList;
    std::string deviceIp;
};

// The leading false marks a request that did get an answer, even when the text is a refusal or
// empty. Judging the text is left to runTerminal, which is what the tests check.
RequestOutcome answer(std::string text) { return {false, FailureKind::None, std::move(text), "", ""}; }
// The window's message, and the words that may stand beside a row's cause.
RequestOutcome failure(FailureKind kind, std::string message = "boom\n连接失败,请确认设备是否在同一网络内",
                       std::string detail = "boom")
{
    // The leading true marks a failed request, and the answer text stays empty. The message has
    // two lines and the detail one, so a test can tell which of them reached the row.
    return {true, kind, "", std::move(message), std::move(detail)};
}

// Answers by path; every call is recorded.
class ScriptedDevice {
public:
    // Keyed by the request path, such as "setPassWord", not by the setting's name; a path without
    // an entry gets `otherwise`.
    std::map<std::string, RequestOutcome> byPath;
    RequestOutcome otherwise = answer("{\"success\":true}");
    std::vector<Call> calls;
    // Filled together with `calls`, so limits[i] belongs to calls[i].
    std::vector<TerminalLimits> limits;

    // The returned function holds this object's address, so the device must stay in place for as
    // long as the function can be called.
    RequestFunction function()
    {
        return [this](device::Method, const device::ParamList& paramList, const std::string& path,
                      const std::string& deviceIp, const TerminalLimits& given) {
            // Held over both additions and the lookup, so that calls from several threads would
            // keep the two lists in step.
            const std::lock_guard lock(mutex_);
            // Recorded before the outcome is looked up, so requests scripted to fail are counted
            // in `calls` as well.
            calls.push_back({path, paramList, deviceIp});
            limits.push_back(given);
            const auto found = byPath.find(path);
            return found == byPath.end() ? otherwise : found->second;
        };
    }

private:
    std::mutex mutex_;
};

// The passwords differ from the "row-pass" that jobs use, so a request's parameters show which
// source was taken. Among the settings' addresses only the heartbeat and task ones are filled; the
// other settings are run with theirs unset.
FieldMap configFields()
{
    FieldMap fields;
    fields.setText("pass", "config-pass");
    fields.setText("newPass", "new-pass");
    fields.setText("heartEdit", "http://10.0.0.1:8888/heart");
    fields.setText("TaskInterfaceEdit", "http://10.0.0.1:8888/task");
    fields.setText(commands::intervalControl, "10");
    return fields;
}

// Without a password the terminal falls back to the configured one, "config-pass". The address and
// name are fixed, and tests with several terminals overwrite the address.
TerminalJob job(SettingList settings, std::optional<std::string> password = std::nullopt)
{
    TerminalJob made;
    made.terminal.ip = "127.0.0.2";
    made.terminal.name = "Lobby";
    made.terminal.password = std::move(password);
    made.settings = std::move(settings);
    return made;
}

// The settings come back in the window's order, not as written: "task,password,heartbeat" becomes
// password, heartbeat, task. Pass known names, since the parse's unknownName is not looked at
// here.
SettingList names(const char* list) { return parseSettingList(list).settings; }

// Reduces the rows to their results so that one comparison covers the values, their order and
// their number.
std::vector<RowResult> results(const std::vector<ReportRow>& rows)
{
    std::vector<RowResult> found;
    for (const ReportRow& row : rows) found.push_back(row.result);
    return found;
}

// Lives at namespace scope because a pace refers to its flag; a temporary would be gone before the
// run reads it.
const std::atomic<bool> notCancelled{false};

// The pace sees later changes of `cancel`, which the cancel test relies on, so the caller's flag
// must outlive the run.
TerminalPace pace(const std::atomic<bool>& cancel = notCancelled,
                  std::chrono::seconds deadline = kDefaultDeadline, Language language = Language::English)
{
    return TerminalPace{deadline, cancel, {}, language};
}

// Checked beside the results because one result can have several causes: an empty answer and a
// failed request are both Failed, but with Cause::Failed and Cause::RequestFailed.
std::vector<Cause> causes(const std::vector<ReportRow>& rows)
{
    std::vector<Cause> found;
    for (const ReportRow& row : rows) found.push_back(row.cause);
    return found;
}

TEST(TerminalRunTest, RowsTellOkRefusedUnconfirmedAndFailed)
{
    ScriptedDevice device;
    device.byPath["setTaskInterfaceAddress"] = answer("{\"success\":false,\"msg\":\"密码错误\"}");
    // An empty answer comes from a request that did not itself fail, yet it confirms nothing and
    // ends as Failed.
    device.byPath["setTaskProcessingResultsAddress"] = answer("");
    device.byPath["setImgRegCallBack"] = failure(FailureKind::Other, "接口未实现\nHTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found");
    // Text that is not the expected JSON neither accepts nor refuses the setting, so the row is
    // Unconfirmed and keeps the page for the reader.
    device.byPath["device/setQRCodeCallback"] = answer("<html><body>login</body></html>");
    const auto rows = runTerminal(job(names("heartbeat,task,task-result,photo,event,qrcode")), configFields(),
                                  device.function(), pace(notCancelled, kDefaultDeadline, Language::Chinese));
    // Fatal, since the checks below index rows up to 5.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(results(rows), (std::vector<RowResult>{RowResult::Ok, RowResult::Refused, RowResult::Failed,
                                                    RowResult::Failed, RowResult::Ok, RowResult::Unconfirmed}));
    EXPECT_EQ(causes(rows), (std::vector<Cause>{Cause::Ok, Cause::Refused, Cause::Failed, Cause::RequestFailed,
                                                Cause::Ok, Cause::Unconfirmed}));
    EXPECT_EQ(rows[0].message, "设置成功");
    EXPECT_EQ(rows[0].answer, "{\"success\":true}");
    // The terminal's own reason follows the table's text, in brackets.
    EXPECT_TRUE(rows[1].message.starts_with("终端拒绝了设置 - 检查")) << rows[1].message;
    EXPECT_TRUE(rows[1].message.ends_with("（密码错误）")) << rows[1].message;
    EXPECT_EQ(rows[5].answer, "<html><body>login</body></html>");
    EXPECT_EQ(rows[1].answer, "{\"success\":false,\"msg\":\"密码错误\"}");
    // The terminal's status line beside the table's text, not the window's message.
    EXPECT_EQ(rows[3].message, causeText(Cause::RequestFailed, Language::Chinese) + "（HTTP/1.1 404 Not Found）");
    EXPECT_EQ(rows[3].answer, "");
    // What was sent, never a password.
    EXPECT_EQ(rows[0].value, "http://10.0.0.1:8888/heart interval=10");
    EXPECT_EQ(rows[1].value, "http://10.0.0.1:8888/task");
    // No photo address is set in configFields, so the value shows the switch alone, and the switch
    // counts as on although no field sets it.
    EXPECT_EQ(rows[3].value, "base64=on");
    for (const ReportRow& row : rows) {
        EXPECT_EQ(row.ip, "127.0.0.2");
        EXPECT_EQ(row.name, "Lobby");
    }
    // After an answer that is a failure, the next setting is still sent.
    EXPECT_EQ(device.calls.size(), 6u);
    for (const ReportRow& row : rows) EXPECT_EQ(row.time.size(), 19u) << row.time;
}

// An answer the device client doubts confirms nothing, and its row says why.
TEST(TerminalRunTest, DoubtedAnswerIsUnconfirmedWithItsReason)
{
    ScriptedDevice terminal;
    RequestOutcome longAnswer = answer("{\"success\":true}");
    // The text is the same success JSON that the heartbeat gets, so it is the doubt alone that
    // turns this row from Ok to Unconfirmed.
    longAnswer.answerDoubt = device::AnswerDoubt::TooLong;
    terminal.byPath["setTaskInterfaceAddress"] = longAnswer;
    const auto rows = runTerminal(job(names("heartbeat,task")), configFields(), terminal.function(), pace());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(results(rows), (std::vector<RowResult>{RowResult::Ok, RowResult::Unconfirmed}));
    EXPECT_EQ(rows[1].cause, Cause::AnswerTooLong);
    EXPECT_EQ(rows[1].message, causeMessage(Cause::AnswerTooLong, Language::English));
    // The read stopped at its limit: the row says there was more.
    EXPECT_EQ(rows[1].answer, "{\"success\":true}…[longer than 64 KiB, not read to its end]");
}

TEST(TerminalRunTest, NoConnectionOrSilenceSkipsTheRest)
{
    // `calls` counts the requests that went out. The heartbeat succeeds and the task fails, so 2
    // means that event and qrcode were held back, and 4 means that the run went on. An empty
    // `skipped` stands for going on.
    const struct {
        const char* name;
        FailureKind kind;
        std::size_t calls;
        Cause failed;
        std::optional<Cause> skipped;
    } cases[] = {
        {"Connection", FailureKind::Connection, 2, Cause::ConnectFailed, Cause::NoConnection},
        {"ReadTimeout", FailureKind::ReadTimeout, 2, Cause::ReadTimeout, Cause::TerminalSilent},
        {"Other", FailureKind::Other, 4, Cause::RequestFailed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device;
        device.byPath["setTaskInterfaceAddress"] = failure(c.kind);
        const auto rows = runTerminal(job(names("heartbeat,task,event,qrcode")), configFields(),
                                      device.function(), pace());
        EXPECT_EQ(device.calls.size(), c.calls);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[1].result, RowResult::Failed);
        EXPECT_EQ(rows[1].cause, c.failed);
        // The bracket holds the failure's one-line detail, "boom", and not the longer message that
        // failure() also carries.
        EXPECT_EQ(rows[1].message, causeText(c.failed, Language::English) + " (boom)");
        if (c.skipped) {
            // Starts at 2 because row 0 is the heartbeat that succeeded and row 1 the task that
            // failed.
            for (std::size_t i = 2; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i].result, RowResult::Skipped);
                EXPECT_EQ(rows[i].cause, *c.skipped);
                // A value tells what was sent, so a skipped setting has none, though it still gets
                // a row under its own name.
                EXPECT_TRUE(rows[i].value.empty());
                EXPECT_EQ(rows[i].setting, i == 2 ? "event" : "qrcode");
            }
        } else {
            // The last setting succeeds after the failed one, which shows that a failure of kind
            // Other leaves the terminal usable.
            EXPECT_EQ(results(rows)[3], RowResult::Ok);
        }
    }
}

// Whatever order the list names them in, the password goes first, and only
// once the terminal has accepted it do the later settings carry the new one.
TEST(TerminalRunTest, PasswordFirstThenTheNewPassword)
{
    // An empty answer counts like a refusal here: the terminal may still have its old password, so
    // the later requests keep "row-pass" rather than switch to one it has not confirmed.
    const struct {
        const char* name;
        RequestOutcome passwordAnswer;
        const char* laterPass;
    } cases[] = {
        {"Accepted", answer("{\"success\":true}"), "pass=new-pass"},
        {"Refused", answer("{\"success\":false}"), "pass=row-pass"},
        {"EmptyAnswer", answer(""), "pass=row-pass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device;
        device.byPath["setPassWord"] = c.passwordAnswer;
        runTerminal(job(names("task,password,heartbeat"), "row-pass"), configFields(), device.function(), pace());
        ASSERT_EQ(device.calls.size(), 3u);
        EXPECT_EQ(device.calls[0].path, "setPassWord");
        // The old password is the row's own; "config-pass" from the fields is not used when the
        // terminal has one.
        EXPECT_EQ(device.calls[0].paramList, (device::ParamList{"oldPass=row-pass", "newPass=new-pass"}));
        EXPECT_EQ(device.calls[1].path, "setDeviceHeartBeat");
        // The password is the first parameter of these requests, so the checks look at index 0.
        EXPECT_EQ(device.calls[1].paramList[0], c.laterPass);
        EXPECT_EQ(device.calls[2].path, "setTaskInterfaceAddress");
        EXPECT_EQ(device.calls[2].paramList[0], c.laterPass);
        EXPECT_EQ(device.calls[2].deviceIp, "127.0.0.2");
    }
}

TEST(TerminalRunTest, PasswordSources)
{
    ScriptedDevice device;
    TerminalJob fromConfig = job(names("task"));
    TerminalJob fromRow = job(names("task"), "row-pass");
    TerminalJob changedEarlier = job(names("task"), "row-pass");
    // Stands for a password change made before this run. The job has no password setting, yet its
    // request must carry the new password instead of the row's.
    changedEarlier.passwordChanged = true;
    // Each job has one setting and so makes one request, which lets calls[0] to calls[2] stand for
    // the three jobs in this order.
    for (const TerminalJob* each : {&fromConfig, &fromRow, &changedEarlier})
        runTerminal(*each, configFields(), device.function(), pace());
    ASSERT_EQ(device.calls.size(), 3u);
    EXPECT_EQ(device.calls[0].paramList[0], "pass=config-pass");
    EXPECT_EQ(device.calls[1].paramList[0], "pass=row-pass");
    EXPECT_EQ(device.calls[2].paramList[0], "pass=new-pass");
}

TEST(TerminalRunTest, CancelStopsBeforeTheNextRequest)
{
    std::atomic<bool> cancel{false};
    ScriptedDevice device;
    const RequestFunction recorded = device.function();
    // Ctrl+C arrives while the second request is under way: it finishes.
    const RequestFunction request = [&](device::Method method, const device::ParamList& paramList,
                                        const std::string& path, const std::string& deviceIp,
                                        const TerminalLimits& limits) {
        // The flag goes up before the request is answered. The task's row must still be Ok,
        // because cancelling is looked at between requests and does not discard an answer; event
        // is then skipped without a call.
        if (path == "setTaskInterfaceAddress") cancel = true;
        return recorded(method, paramList, path, deviceIp, limits);
    };
    const auto rows = runTerminal(job(names("heartbeat,task,event")), configFields(), request, pace(cancel));
    EXPECT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(results(rows), (std::vector<RowResult>{RowResult::Ok, RowResult::Ok, RowResult::Skipped}));
    EXPECT_EQ(rows[2].cause, Cause::Interrupted);
}

// The terminal's time runs from its start over all its requests: each
// request gets the same deadline and the lookup limit; a request abandoned
// at the deadline fails with the time in its message and the rest is skipped.
TEST(TerminalRunTest, DeadlineAbandonsTheRunningRequestAndSkipsTheRest)
{
    ScriptedDevice device;
    // Both texts are empty, so the "(60 s)" expected in the message can only come from the pace,
    // not from the request's outcome.
    device.byPath["setTaskInterfaceAddress"] = failure(FailureKind::Deadline, "", "");
    // Taken before the run so that the deadline can be bracketed without knowing the exact start:
    // it must lie between this moment plus 60 s and the moment of the check plus 60 s.
    const auto before = std::chrono::steady_clock::now();
    const auto rows = runTerminal(job(names("heartbeat,task,event")), configFields(), device.function(),
                                  pace(notCancelled, std::chrono::seconds(60)));
    EXPECT_EQ(results(rows), (std::vector<RowResult>{RowResult::Ok, RowResult::Failed, RowResult::Skipped}));
    EXPECT_EQ(causes(rows), (std::vector<Cause>{Cause::Ok, Cause::Deadline, Cause::TimeUp}));
    EXPECT_EQ(rows[1].message, causeText(Cause::Deadline, Language::English) + " (60 s)");
    ASSERT_EQ(device.limits.size(), 2u);
    // Equal time points show that the second request did not get a fresh 60 s of its own.
    EXPECT_EQ(device.limits[0].deadline, device.limits[1].deadline);
    EXPECT_GE(*device.limits[0].deadline, before + std::chrono::seconds(60));
    EXPECT_LE(*device.limits[0].deadline, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    EXPECT_EQ(device.limits[0].lookupTimeout, kLookupTimeout);

    // A time already up when a request would start: nothing is sent.
    ScriptedDevice late;
    // With 0 s the time is up at once. The first setting is still reported as Failed with the
    // deadline's text, and the next is skipped, so a terminal out of time does not look merely
    // skipped.
    const auto none = runTerminal(job(names("heartbeat,task")), configFields(), late.function(),
                                  pace(notCancelled, std::chrono::seconds(0)));
    EXPECT_TRUE(late.calls.empty());
    EXPECT_EQ(results(none), (std::vector<RowResult>{RowResult::Failed, RowResult::Skipped}));
    EXPECT_EQ(none[0].message, causeText(Cause::Deadline, Language::English) + " (0 s)");
    EXPECT_TRUE(none[0].value.empty());
}

// A row carried from a report of the other language, or of a version whose
// messages were sentences of their own, is told in the reader's language from
// the table: the terminal's and the system's words stay, this program's own
// words (seconds, first callback) are translated, English sentences of an
// older report are not shown to a Chinese reader.
TEST(TerminalRunTest, RowMessageIsTheTablesTextInTheReadersLanguage)
{
    using L = Language;
    // `message` is what the carried row holds, `language` the reader's, and `shown` the result.
    // For example, "waited 3 s; 2 refused" becomes "等待了 3 秒；2 refused": the wait is translated and
    // the terminal's word is left. An empty message falls back to the cause's text.
    const struct {
        Cause cause;
        std::string message;
        Language language;
        std::string shown;
    } cases[] = {
        {Cause::Refused, causeMessage(Cause::Refused, L::Chinese, "密码错误"), L::Chinese,
         causeMessage(Cause::Refused, L::Chinese, "密码错误")},
        {Cause::Refused, causeMessage(Cause::Refused, L::English, "pass error"), L::Chinese,
         causeMessage(Cause::Refused, L::Chinese, "pass error")},
        {Cause::ConnectRefused, causeMessage(Cause::ConnectRefused, L::Chinese, "Connection refused"), L::English,
         causeMessage(Cause::ConnectRefused, L::English, "Connection refused")},
        {Cause::Deadline, causeMessage(Cause::Deadline, L::English, "60 s"), L::Chinese,
         causeMessage(Cause::Deadline, L::Chinese, "60 秒")},
        {Cause::Deadline, causeMessage(Cause::Deadline, L::Chinese, "60 秒"), L::English,
         causeMessage(Cause::Deadline, L::English, "60 s")},
        {Cause::NoCallback, causeMessage(Cause::NoCallback, L::English, "waited 3 s; 2 refused"), L::Chinese,
         causeMessage(Cause::NoCallback, L::Chinese, "等待了 3 秒；2 refused")},
        {Cause::Arrived, causeMessage(Cause::Arrived, L::English, "first 2026-12-16 08:00:00.000 /heart"), L::Chinese,
         causeMessage(Cause::Arrived, L::Chinese, "首次 2026-12-16 08:00:00.000 /heart")},
        {Cause::Interrupted, causeText(Cause::Interrupted, L::English), L::Chinese, causeText(Cause::Interrupted, L::Chinese)},
        // Older reports: the result's cause, and the sentence where the reader reads it.
        {Cause::NotSent, "not sent: interrupted", L::Chinese, causeText(Cause::NotSent, L::Chinese)},
        {Cause::Failed, "Connect timed out.\n连接失败,请确认设备是否在同一网络内", L::Chinese,
         causeText(Cause::Failed, L::Chinese)},
        {Cause::Refused, "任务回调地址设置失败: 密码错误", L::Chinese,
         causeMessage(Cause::Refused, L::Chinese, "任务回调地址设置失败: 密码错误")},
        {Cause::NotSent, "not sent: interrupted", L::English, causeMessage(Cause::NotSent, L::English, "not sent: interrupted")},
        {Cause::NotSent, "", L::Chinese, causeText(Cause::NotSent, L::Chinese)},
    };
    for (const auto& c : cases) {
        ReportRow row;
        row.cause = c.cause;
        row.message = c.message;
        // The row's message is streamed because the cases have no names; it tells which one
        // failed.
        EXPECT_EQ(rowMessage(row, c.language), c.shown) << c.message;
    }
    std::vector<ReportRow> carried(1);
    carried[0].cause = Cause::Interrupted;
    carried[0].message = causeText(Cause::Interrupted, Language::English);
    // Works on the rows in place and has to give the same text as rowMessage for the same cause
    // and language.
    renderMessages(carried, Language::Chinese);
    EXPECT_EQ(carried[0].message, causeText(Cause::Interrupted, Language::Chinese));
}

TEST(FleetRunnerTest, RunsAtMostParallelAtOnceAndKeepsTheOrder)
{
    std::vector<TerminalJob> jobs;
    for (int i = 0; i < 40; ++i) {
        TerminalJob each = job(names("task"));
        each.terminal.ip = "127.0.0." + std::to_string(i + 2);
        jobs.push_back(each);
    }
    std::mutex mutex;
    int running = 0, peak = 0;
    std::vector<std::size_t> doneCounts;
    const TerminalWork work = [&](const TerminalJob& each, const std::atomic<bool>&, const auto&) {
        {
            const std::lock_guard lock(mutex);
            // Counting up and comparing under one lock means that the peak includes this job and
            // misses no overlap.
            peak = std::max(peak, ++running);
        }
        // Slept without the lock, so that other jobs can enter meanwhile; holding it here would
        // keep the peak at 1 however many ran.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            const std::lock_guard lock(mutex);
            --running;
        }
        ReportRow row;
        row.ip = each.terminal.ip;
        row.result = RowResult::Ok;
        return std::vector<ReportRow>{row};
    };
    // Each terminal's start is told before its end.
    std::vector<std::string> startedIps, endedIps;
    FleetOptions options{8, std::nullopt, [&](const Terminal& terminal) {
                             EXPECT_EQ(std::count(endedIps.begin(), endedIps.end(), terminal.ip), 0);
                             startedIps.push_back(terminal.ip);
                         }};
    const auto outcomes = runFleet(jobs, work, options, {notCancelled, notCancelled},
                                   [&](const TerminalOutcome& outcome, std::size_t done) {
                                       EXPECT_EQ(std::count(startedIps.begin(), startedIps.end(), outcome.terminal.ip), 1);
                                       endedIps.push_back(outcome.terminal.ip);
                                       doneCounts.push_back(done);
                                   });
    EXPECT_EQ(startedIps.size(), jobs.size());
    EXPECT_LE(peak, 8);
    // The upper bound alone would also pass if the jobs ran one after another, so this asks for
    // some real overlap.
    EXPECT_GE(peak, 2);
    ASSERT_EQ(outcomes.size(), jobs.size());
    // Jobs may finish in another order than they were given, but outcomes[i] must belong to
    // jobs[i].
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(outcomes[i].rows.at(0).ip, jobs[i].terminal.ip);
    ASSERT_EQ(doneCounts.size(), jobs.size());
    EXPECT_EQ(doneCounts.back(), jobs.size());
}

TEST(FleetRunnerTest, CancelledJobsAreSkippedUnstarted)
{
    std::atomic<bool> cancel{false};
    std::vector<TerminalJob> jobs(10, job(names("heartbeat,task")));
    std::atomic<int> started{0};
    const TerminalWork work = [&](const TerminalJob& each, const std::atomic<bool>&, const auto&) {
        ++started;
        // Raised from inside the first job. With one worker no other job can have started by then,
        // which makes the counts below exact: one started, nine skipped.
        cancel = true;
        ReportRow ok;
        ok.result = RowResult::Ok;
        // One row for each setting, so that the first terminal counts as complete and allOk() can
        // be true.
        return std::vector<ReportRow>(each.settings.size(), ok);
    };
    int told = 0;
    const auto outcomes =
        runFleet(jobs, work, FleetOptions{1, std::nullopt, [&](const Terminal&) { ++told; }}, {cancel, notCancelled}, nullptr);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(told, 1) << "a start was told of a terminal that never started";
    ASSERT_EQ(outcomes.size(), 10u);
    EXPECT_TRUE(outcomes[0].allOk());
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
        // A terminal that was not started still gets a row for each of its settings, two here, so
        // the report has no gaps.
        EXPECT_EQ(results(outcomes[i].rows), (std::vector<RowResult>{RowResult::Skipped, RowResult::Skipped}));
        EXPECT_EQ(outcomes[i].rows[1].setting, "task");
    }
}

// Stopping at once returns while terminals are still running: the finished
// ones keep their rows, a running one the rows it finished and skipped ones
// for the rest, and nothing is reported after the return.
TEST(FleetRunnerTest, StopNowReturnsWithoutWaitingForRunningTerminals)
{
    // Shared by the workers, the finished hook, the stopper and the test body. The counters are
    // changed and read under `mutex`, and each change is followed by a notify so that the waits
    // see it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int waiting = 0;
        int left = 0;
        int finished = 0;
    };
    // Shared ownership, and `work` below captures it by value, because the hanging workers still
    // use the gate after runFleet has returned.
    const auto gate = std::make_shared<Gate>();
    std::vector<TerminalJob> jobs;
    for (int i = 0; i < 6; ++i) {
        TerminalJob each = job(names("heartbeat,task,event"));
        each.terminal.ip = "127.0.0." + std::to_string(i + 2);
        jobs.push_back(each);
    }
    // The first two terminals finish; the others send their first setting and hang.
    const TerminalWork work = [gate](const TerminalJob& each, const std::atomic<bool>&,
                                     const std::function<void(const ReportRow&)>& rowDone) {
        std::vector<ReportRow> rows;
        for (const SettingName* setting : each.settings) {
            ReportRow row;
            row.ip = each.terminal.ip;
            row.setting = setting->name;
            row.result = RowResult::Ok;
            // Handed over before the hang, so the outcome of a terminal that is cut off can keep
            // this row as Ok.
            rowDone(row);
            rows.push_back(row);
            if (each.terminal.ip > "127.0.0.3") {
                std::unique_lock lock(gate->mutex);
                ++gate->waiting;
                gate->changed.notify_all();
                // Waiting releases the mutex, so the other workers, the stopper and the hook can
                // get on while this one hangs.
                gate->changed.wait(lock, [&] { return gate->open; });
                // Tells the test body that this worker has woken, since runFleet no longer waits
                // for it.
                ++gate->left;
                gate->changed.notify_all();
                break;
            }
        }
        return rows;
    };
    std::atomic<bool> stopNow{false};
    std::atomic<int> finishedAfterReturn{0};
    std::atomic<bool> returned{false};
    // Stopped once the first two have ended and the other four hang.
    std::thread stopper([&] {
        std::unique_lock lock(gate->mutex);
        // Both conditions are needed: stopping before the two have finished, or before all four
        // have handed over a row, would make the expected outcomes depend on timing.
        gate->changed.wait(lock, [&] { return gate->waiting == 4 && gate->finished == 2; });
        stopNow = true;
    });
    // Six workers let all six terminals run together. With fewer than four, the stopper's four
    // hanging terminals would never be reached and the run would not end.
    const auto outcomes = runFleet(jobs, work, 6, {notCancelled, stopNow}, [&](const TerminalOutcome&, std::size_t) {
        // Counts a hook that comes too late; `returned` is set as soon as runFleet is back.
        if (returned) ++finishedAfterReturn;
        const std::lock_guard lock(gate->mutex);
        ++gate->finished;
        gate->changed.notify_all();
    });
    returned = true;
    // Does not block for long, because runFleet came back on the flag that the stopper sets as its
    // last step.
    stopper.join();

    ASSERT_EQ(outcomes.size(), 6u);
    // `ended` separates the terminals whose work returned from those that were cut off, whose rows
    // runFleet had to complete itself.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(outcomes[i].ended);
        EXPECT_TRUE(outcomes[i].allOk());
    }
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_FALSE(outcomes[i].ended);
        // The setting after the first may already be on its way: failed, not skipped.
        EXPECT_EQ(results(outcomes[i].rows),
                  (std::vector<RowResult>{RowResult::Ok, RowResult::Failed, RowResult::Skipped}));
        EXPECT_EQ(outcomes[i].rows[1].cause, Cause::StoppedUnderWay);
        EXPECT_EQ(outcomes[i].rows[2].cause, Cause::Interrupted);
        EXPECT_EQ(outcomes[i].rows[2].setting, "event");
    }

    // The hanging workers are released only now, after the outcomes were checked, so they were
    // certainly still under way when runFleet returned.
    std::unique_lock lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->left == 4; });
    lock.unlock();
    // `left` is raised before a worker returns its rows. The pause gives the four time to get from
    // there to the point where a late hook would be called.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(finishedAfterReturn, 0);
}

}  // namespace
}  // namespace fleet

namespace fleet {
namespace {

// The hooks run outside the lock the workers share: a terminal whose
// `finished` (or `started`) takes long holds up no other terminal's rows,
// and every row reaches `rowDone` once, before its terminal's `finished`,
// also those a work returned without handing them over.
TEST(FleetRunnerTest, SlowHooksHoldUpNoOtherTerminalsRows)
{
    const std::atomic<bool> notCancelled{false};
    std::vector<TerminalJob> jobs;
    for (int i = 0; i < 4; ++i) {
        TerminalJob each = job(names("heartbeat,task,event"));
        each.terminal.ip = "127.0.0." + std::to_string(i + 2);
        jobs.push_back(each);
    }
    // Atomic because several workers report their times; it measures how long handing over a row
    // took.
    std::atomic<long long> slowestRowMs{0};
    // The first terminal hands nothing over as it goes; the others hand
    // over each row and pace themselves.
    const TerminalWork work = [&](const TerminalJob& each, const std::atomic<bool>&,
                                  const std::function<void(const ReportRow&)>& rowDone) {
        std::vector<ReportRow> rows;
        for (const SettingName* setting : each.settings) {
            ReportRow row;
            row.ip = each.terminal.ip;
            row.setting = setting->name;
            row.result = RowResult::Ok;
            rows.push_back(row);
            // This terminal neither sleeps nor hands over a row, so it ends first, and its three
            // rows can reach the hook only from the returned list.
            if (each.terminal.ip == "127.0.0.2") continue;
            // The other terminals send at about 60, 120 and 180 ms, well inside the 400 ms that
            // the first terminal's finished hook takes.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            // The clock covers the handing over alone, not the sleep above, so a long time means
            // that the row had to wait.
            const auto start = std::chrono::steady_clock::now();
            rowDone(row);
            const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            if (ms > slowestRowMs) slowestRowMs = ms;
        }
        return rows;
    };
    std::mutex seenMutex;
    std::map<std::string, int> rowsSeen;
    std::vector<std::string> problems;
    FleetOptions options{4, std::nullopt, {}, {}};
    options.rowDone = [&](const ReportRow& row) {
        const std::lock_guard lock(seenMutex);
        // Counts per terminal rather than in total, so a missing row cannot be hidden by a doubled
        // one elsewhere.
        ++rowsSeen[row.ip];
    };
    const auto outcomes =
        runFleet(jobs, work, options, {notCancelled, notCancelled}, [&](const TerminalOutcome& outcome, std::size_t) {
            {
                // Released before the pause below. If it were held through that pause, the row
                // hook would wait on this mutex and the test would cause the very delay it looks
                // for.
                const std::lock_guard lock(seenMutex);
                if (rowsSeen[outcome.terminal.ip] != 3) problems.push_back(outcome.terminal.ip + " ended before its rows");
            }
            // The first to end dawdles while the others still send.
            if (outcome.terminal.ip == "127.0.0.2") std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
    // front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The hook's 400 ms pause would hold a row sent at 60 ms for about 340 ms if the two shared a
    // lock, so 100 ms leaves room for a slow machine and still tells them apart.
    EXPECT_LT(slowestRowMs.load(), 100) << "a row waited for another terminal's hook";
    for (const TerminalOutcome& outcome : outcomes) {
        // The terminals that handed their rows over also return them, so 6 here would mean that
        // rows were told twice.
        EXPECT_EQ(rowsSeen[outcome.terminal.ip], 3) << outcome.terminal.ip;
        // Holds for the first terminal too: rows passed on from the returned list count as handed
        // over.
        EXPECT_EQ(outcome.handedOver, 3u);
    }
}

}  // namespace
}  // namespace fleet
