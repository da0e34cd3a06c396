// The rule that lets a mistake cost one terminal: which terminals go first,
// when the rest may go, and when a run halts; and the runner obeying it.

#include "fleet/FleetRunner.h"
#include "fleet/Rollout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace fleet {
namespace {

using namespace std::chrono_literals;
using Admission = Rollout::Admission;

// Job i stands for the terminal 10.0.0.(i+1) named t(i+1). The tests address jobs by the
// zero-based index and marks by address, so job 4 is 10.0.0.5.
std::vector<TerminalJob> jobsFor(std::size_t count)
{
    std::vector<TerminalJob> jobs;
    for (std::size_t i = 0; i < count; ++i) {
        TerminalJob job;
        job.terminal.ip = "10.0.0." + std::to_string(i + 1);
        job.terminal.name = "t" + std::to_string(i + 1);
        // Two settings, heartbeat before task, in the same order as the rows of kOk and refused().
        // The runner test relies on the count when it expects two skipped rows for a terminal that
        // was never started.
        job.settings = {findSetting("heartbeat"), findSetting("task")};
        jobs.push_back(job);
    }
    return jobs;
}

ReportRow row(const std::string& setting, RowResult result, Cause cause, const std::string& message = {})
{
    ReportRow made;
    // The address is fixed, whichever job the row is handed in for. Rollout::ended gets the job's
    // index beside the rows, and the runner test overwrites the address with that of the job.
    made.ip = "10.0.0.1";
    made.setting = setting;
    made.result = result;
    made.cause = cause;
    made.message = message;
    return made;
}

const std::vector<ReportRow> kOk{row("heartbeat", RowResult::Ok, Cause::Ok), row("task", RowResult::Ok, Cause::Ok)};

// The message is made in the given language around a reason that stays Chinese, as a terminal
// would answer it. That lets a test ask for the stop text in another language than the rows were
// written in.
std::vector<ReportRow> refused(Language language = Language::Chinese)
{
    return {row("heartbeat", RowResult::Refused, Cause::Refused, causeMessage(Cause::Refused, language, "密码错误")),
            row("task", RowResult::Refused, Cause::Refused, causeMessage(Cause::Refused, language, "密码错误"))};
}

TEST(RolloutTest, CanaryIsChosenByTheUsersAskTheListsSizeAndItsMarks)
{
    const std::set<std::string> none, marked{"10.0.0.3"};
    // An unset ask differs from an ask for 0: unset leaves the choice to the list's size, the
    // retry flag and the marks, while 0 turns the canary off even for 400 terminals with a marked
    // row. The default changes between 10 and 11 listed terminals, and an explicit number holds
    // for a retry too.
    const struct {
        const char* name;
        std::optional<std::size_t> asked;
        std::size_t listed;
        bool retry;
        std::set<std::string> marked;
        std::size_t canaries;
    } cases[] = {
        {"ten terminals: none by default", std::nullopt, 10, false, none, 0},
        {"eleven: one by default", std::nullopt, 11, false, none, 1},
        {"a retry: none by default", std::nullopt, 400, true, none, 0},
        {"a retry asked for two", 2, 400, true, none, 2},
        {"asked for none", 0, 400, false, marked, 0},
        {"marked rows of a small list", std::nullopt, 3, false, marked, 1},
        {"marked rows on a retry not asked for", std::nullopt, 400, true, marked, 0},
        {"asked for three of a small list", 3, 5, false, none, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CanaryChoice choice = chooseCanary(c.asked, c.listed, c.retry, c.marked);
        EXPECT_EQ(choice.firstReachable, c.canaries);
        EXPECT_EQ(choice.any(), c.canaries > 0);
        // Marks are compared only when a canary was chosen. Two cases pass a marked row and still
        // expect none, and what the choice then holds in its marks is left open.
        if (choice.any()) {
            EXPECT_EQ(choice.marked, c.marked);
        }
    }
}

TEST(RolloutTest, ListColumnMarksCanaries)
{
    // Value i belongs to terminal 10.0.0.(i+1). The header is matched without regard to case or
    // outer spaces, as " Canary " shows. An empty cell, "0" or "x" marks nothing, and under "note"
    // even "1" marks nothing, because the header decides first.
    const struct {
        const char* header;
        std::vector<std::string> values;
        std::set<std::string> marked;
    } cases[] = {
        {"canary", {"1", "0", "是"}, {"10.0.0.1", "10.0.0.3"}},
        {" Canary ", {"yes", "", "否"}, {"10.0.0.1"}},
        {"试发", {"", "TRUE", "x"}, {"10.0.0.2"}},
        {"note", {"1", "1", "1"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ListColumns columns;
        columns.headers = {"ip", c.header, "name"};
        // With ip at index 0, name at 2 and no password column, the header under test at index 1
        // is the one left over. Its cell is the single entry in the last member of each terminal
        // below.
        columns.ip = 0;
        columns.name = 2;
        columns.password = std::nullopt;
        std::vector<Terminal> terminals;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            terminals.push_back({"10.0.0." + std::to_string(i + 1), "", std::nullopt, i + 2, {c.values[i]}});
        EXPECT_EQ(markedCanaries(terminals, columns), c.marked);
    }
}

// The canary is the first listed terminal whose connect is known to stand;
// one found switched off is passed over (and may end at once), the others wait.
TEST(RolloutTest, FirstReachableTerminalGoesFirstAndAloneUntilOk)
{
    // Twenty listed terminals with nothing asked or marked give one canary, the first that can be
    // reached. No halt share, no arrival check and a wait of zero leave the canary's own rows as
    // the sole thing that decides the phase.
    Rollout rollout({chooseCanary(std::nullopt, 20, false, {}), std::nullopt, {}, 0ms}, jobsFor(20));
    EXPECT_EQ(rollout.phase(), RolloutPhase::Canary);
    rollout.connectKnown(2, true);
    EXPECT_EQ(rollout.admit(2), Admission::Wait) << "the first two are not known yet";
    rollout.connectKnown(0, false);
    EXPECT_EQ(rollout.admit(0), Admission::Start) << "switched off: passed over";
    // With jobs 0 and 1 both known to be off, job 2 is now the first standing terminal, so the
    // same question that was answered with Wait gets Start.
    rollout.connectKnown(1, false);
    EXPECT_EQ(rollout.admit(2), Admission::Start);
    rollout.connectKnown(3, true);
    EXPECT_EQ(rollout.admit(3), Admission::Wait);
    rollout.ended(0, {row("heartbeat", RowResult::Failed, Cause::ConnectRefused)});
    EXPECT_EQ(rollout.phase(), RolloutPhase::Canary) << "a switched-off terminal is no canary";
    // Job 1 was found switched off but has not ended. The phase moves on all the same, since the
    // outcome of the chosen canary is enough.
    rollout.ended(2, kOk);
    EXPECT_EQ(rollout.phase(), RolloutPhase::Rest);
    EXPECT_EQ(rollout.admit(3), Admission::Start);
    EXPECT_FALSE(rollout.stop());
}

// A connect that has not ended after the grace is a terminal switched off
// whose time-out is still running: the first terminal known to stand goes
// without waiting for it.
TEST(RolloutTest, CanaryDoesNotWaitOutTheTimeOutOfASwitchedOffTerminal)
{
    Rollout rollout({chooseCanary(std::nullopt, 20, false, {}), std::nullopt, {}, 0ms}, jobsFor(20));
    // Job 3 is reported before job 2 on purpose: the canary goes by place in the list, not by
    // which connect was known first.
    rollout.connectKnown(3, true);
    rollout.connectKnown(2, true);
    // The time is passed in instead of slept through. It is taken after the rollout was made, so
    // it lies at least the whole grace past its start, while jobs 0 and 1 are still unknown.
    const auto later = std::chrono::steady_clock::now() + kCanaryGrace;
    EXPECT_EQ(rollout.admit(3, later), Admission::Wait) << "job 2 stands and is listed first";
    EXPECT_EQ(rollout.admit(2), Admission::Wait) << "within the grace";
    EXPECT_EQ(rollout.admit(2, later), Admission::Start);
    EXPECT_EQ(rollout.admit(3, later), Admission::Wait) << "one canary";
    rollout.connectKnown(0, false);
    rollout.ended(2, kOk);
    EXPECT_EQ(rollout.phase(), RolloutPhase::Rest) << "job 1 is not waited for";
    // A connect that becomes known after the canary has passed is admitted like the rest; having
    // been skipped as a canary costs the terminal nothing.
    rollout.connectKnown(1, true);
    EXPECT_EQ(rollout.admit(1), Admission::Start);
}

TEST(RolloutTest, CanaryNotOkStopsTheRestAndSaysWhatToCheck)
{
    Rollout rollout({chooseCanary(std::nullopt, 20, false, {}), std::nullopt, {}, 0ms}, jobsFor(20));
    // All connects stand, so job 0 is the canary and the nineteen others would be ready to go at
    // once.
    for (std::size_t i = 0; i < 20; ++i) rollout.connectKnown(i, true);
    ASSERT_EQ(rollout.admit(0), Admission::Start);
    rollout.ended(0, refused());
    EXPECT_EQ(rollout.phase(), RolloutPhase::Stopped);
    // Never, not Wait: a caller that kept asking after a stop would otherwise wait for a start
    // that cannot come.
    EXPECT_EQ(rollout.admit(1), Admission::Never);
    ASSERT_TRUE(rollout.stop());
    EXPECT_EQ(rollout.stop()->cause, Cause::CanaryFailed);
    // The text joins the canary's address and name, the first row that was not ok with its reason,
    // and the advice for that row's cause. The stop's own cause is CanaryFailed, but the advice is
    // that of Refused.
    EXPECT_EQ(rolloutStopText(*rollout.stop(), Language::Chinese),
              "先试的终端 10.0.0.1（t1） 没有成功，其余终端未发送：心跳回调地址被拒绝: 密码错误 - " +
                  causeAdvice(Cause::Refused, Language::Chinese));
    // A report of the other language still tells the terminal's reason.
    EXPECT_EQ(rolloutStopText(*rollout.stop(), Language::English).find("heartbeat refused: "),
              std::string("the canary 10.0.0.1 (t1) was not ok, so nothing was sent to the rest: ").size());
}

TEST(RolloutTest, CanaryWaitsForItsCallbackWithAnArrivalCheck)
{
    std::set<std::string> arrived;
    // Builds a new rule for each of the two rollouts. The arrival check reads the set by
    // reference, so an address inserted later is seen by a rollout that already exists.
    const auto rule = [&] {
        return RolloutRule{chooseCanary(std::nullopt, 20, false, {}), std::nullopt,
                           [&](const std::string& ip) { return arrived.count(ip) > 0; }, 5000ms};
    };
    {
        Rollout rollout(rule(), jobsFor(20));
        for (std::size_t i = 0; i < 20; ++i) rollout.connectKnown(i, true);
        ASSERT_EQ(rollout.admit(0), Admission::Start);
        rollout.ended(0, kOk);
        rollout.poll();
        EXPECT_EQ(rollout.phase(), RolloutPhase::Canary) << "settings ok, callback not yet there";
        EXPECT_EQ(rollout.admit(1), Admission::Wait);
        arrived.insert("10.0.0.1");
        // The insert alone changes nothing in the rollout. The arrival is asked about in poll,
        // which then opens the rest.
        rollout.poll();
        EXPECT_EQ(rollout.phase(), RolloutPhase::Rest);
    }
    // Emptied so that the second rollout does not find the first one's callback.
    arrived.clear();
    Rollout rollout(rule(), jobsFor(20));
    for (std::size_t i = 0; i < 20; ++i) rollout.connectKnown(i, true);
    ASSERT_EQ(rollout.admit(0), Admission::Start);
    rollout.ended(0, kOk);
    // Six seconds ahead is past the wait of 5000 ms, so the missing callback now counts as a
    // failed canary although its settings were ok. The text below names the 5 seconds of the rule,
    // not the 6 that went by.
    rollout.poll(std::chrono::steady_clock::now() + 6s);
    EXPECT_EQ(rollout.phase(), RolloutPhase::Stopped);
    EXPECT_TRUE(rollout.canaryCallbackMissing());
    const std::string text = rolloutStopText(*rollout.stop(), Language::Chinese);
    EXPECT_NE(text.find("回调未到达: " + causeMessage(Cause::NoCallback, Language::Chinese, "等待了 5 秒")),
              std::string::npos)
        << text;
}

TEST(RolloutTest, MarkedRowsAreTheCanariesWhateverTheirPlace)
{
    Rollout rollout({chooseCanary(std::nullopt, 20, false, {"10.0.0.5", "10.0.0.9"}), std::nullopt, {}, 0ms},
                    jobsFor(20));
    for (std::size_t i = 0; i < 20; ++i) rollout.connectKnown(i, i != 8);
    EXPECT_EQ(rollout.admit(0), Admission::Wait);
    EXPECT_EQ(rollout.admit(4), Admission::Start);
    EXPECT_EQ(rollout.admit(8), Admission::Start) << "a marked one switched off is tried too";
    // One of two marked canaries is ok, which is not enough: the phase holds until the other has
    // ended as well.
    rollout.ended(4, kOk);
    EXPECT_EQ(rollout.phase(), RolloutPhase::Canary);
    rollout.ended(8, {row("heartbeat", RowResult::Failed, Cause::ConnectTimeout)});
    ASSERT_TRUE(rollout.stop());
    EXPECT_EQ(rollout.stop()->canary.ip, "10.0.0.9");
}

// Terminals end in this order: 'o' ok, 'r' refused, 'u' unconfirmed, 's'
// switched off (found by the sweep), 'k' sent nothing (a stop for another
// reason, such as a full disk, skipped it).
struct HaltCase {
    const char* name;
    std::optional<int> percent;
    std::string ends;
    std::optional<std::size_t> haltsAfter;  // the ended terminal that halts, counting from 1
    // Compared only in the cases that halt.
    Cause leading = Cause::Refused;
    bool lastOfTheList = false;  // no terminal is left to start after these
};

TEST(RolloutTest, HaltsOnceMoreThanTheShareOfEndedTerminalsIsNotOk)
{
    const std::string twentyOk(20, 'o');
    // In the first case 2 of every 5 refuse, so the share is over 30 % from the start, but the
    // halt comes at 20 ended with 8 refused. In the third, 6 of 20 is exactly 30 % and does not
    // halt, and the ok ones that follow only lower it. In the fourth, 8 of 40 switched off would
    // be 20 % and over the limit of 10 if they counted.
    const HaltCase cases[] = {
        {"40 % refusing halts at 20", 30, "rrooorrooorrooorrooorrooorrooo", 20},
        {"not before 20 have ended", 30, std::string(19, 'r') + twentyOk, 20},
        {"exactly the share does not halt", 30, std::string(14, 'o') + "rrrrrr" + twentyOk, std::nullopt},
        {"switched-off terminals do not count", 10, "oooosoooosoooosoooosoooosoooosoooosoooos", std::nullopt},
        {"unconfirmed answers count", 10, "uuuoooooooooooooooooou", 20, Cause::Unconfirmed},
        {"off by default", std::nullopt, std::string(40, 'r'), std::nullopt},
        {"terminals sent nothing do not count", 30, std::string(25, 'k') + twentyOk, std::nullopt},
        {"nothing left to hold back", 30, std::string(20, 'r'), std::nullopt, Cause::Refused, true},
    };
    for (const HaltCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Five more jobs than ends leave something to hold back. Without them a halt would have no
        // effect, which is what the last case checks with 20 refusals in a list of 20.
        const std::vector<TerminalJob> jobs = jobsFor(c.ends.size() + (c.lastOfTheList ? 0 : 5));
        Rollout rollout({{}, c.percent, {}, 0ms}, jobs);
        std::optional<std::size_t> haltedAt;
        std::size_t ended = 0;
        for (std::size_t i = 0; i < c.ends.size(); ++i) {
            rollout.connectKnown(i, c.ends[i] != 's');
            // After a halt the next job is no longer admitted, so the remaining letters of the
            // case are not played.
            if (rollout.admit(i) != Admission::Start) break;
            if (c.ends[i] == 'o')
                rollout.ended(i, kOk);
            else if (c.ends[i] == 'r')
                rollout.ended(i, refused());
            else if (c.ends[i] == 'u')
                rollout.ended(i, {row("heartbeat", RowResult::Unconfirmed, Cause::Unconfirmed)});
            else if (c.ends[i] == 'k')
                rollout.ended(i, {row("heartbeat", RowResult::Skipped, Cause::Interrupted),
                                  row("task", RowResult::Skipped, Cause::Interrupted)});
            else
                rollout.ended(i, {row("heartbeat", RowResult::Failed, Cause::ConnectTimeout)});
            // The test keeps its own count of the terminals that matter to the share, raised
            // before the stop is looked at so that it includes the one that caused the halt. It is
            // later compared with the count the stop reports.
            if (c.ends[i] != 's' && c.ends[i] != 'k') ++ended;
            if (!haltedAt && rollout.stop()) haltedAt = ended;
        }
        EXPECT_EQ(haltedAt, c.haltsAfter);
        // A case without a halt has no stop to look into, so the checks below, which dereference
        // it, are left out.
        if (!c.haltsAfter) continue;
        const RolloutStop& stop = *rollout.stop();
        EXPECT_EQ(stop.cause, Cause::Halted);
        EXPECT_EQ(stop.ended, *c.haltsAfter);
        EXPECT_EQ(stop.leadingCause, c.leading);
        const std::string text = rolloutStopText(stop, Language::Chinese);
        EXPECT_NE(text.find("最多的原因（" + std::to_string(stop.leadingCount) + " 台）：" +
                            causeText(c.leading, Language::Chinese)),
                  std::string::npos)
            << text;
    }
}

// The runner starts nothing the rule holds back, and what it never started
// is skipped with the rule's cause.
TEST(RolloutTest, RunnerSkipsWhatTheRuleNeverLetsStart)
{
    const std::atomic<bool> notCancelled{false};
    const struct {
        const char* name;
        std::size_t canaries;
        std::optional<int> haltAt;
        std::set<std::string> refusing;
        // The number of terminals the work ran for. With one at a time in list order it is also
        // the index of the first skipped outcome.
        std::size_t worked;
        // Not looked at where all 30 worked, since the loop over skipped outcomes then has nothing
        // to visit; Ok merely fills the place.
        Cause skippedFor;
        std::vector<RolloutPhase> phases;
    } cases[] = {
        {"the canary refuses", 1, std::nullopt, {"10.0.0.1"}, 1, Cause::CanaryFailed,
         {RolloutPhase::Canary, RolloutPhase::Stopped}},
        {"the canary is ok", 1, std::nullopt, {"10.0.0.2"}, 30, Cause::Ok, {RolloutPhase::Canary, RolloutPhase::Rest}},
        {"half refuse: halted", 0, 30, {"10.0.0.1", "10.0.0.3", "10.0.0.5", "10.0.0.7", "10.0.0.9",
                                                    "10.0.0.11", "10.0.0.13", "10.0.0.15", "10.0.0.17", "10.0.0.19"},
         20, Cause::Halted, {RolloutPhase::Rest, RolloutPhase::Stopped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TerminalJob> jobs = jobsFor(30);
        std::atomic<std::size_t> worked{0};
        const auto refusing = c.refusing;
        // Stands in for the sending: it answers at once from the set of refusing addresses and
        // ignores the cancel flag and the row callback.
        const TerminalWork work = [&worked, refusing](const TerminalJob& job, const std::atomic<bool>&,
                                                      const std::function<void(const ReportRow&)>&) {
            ++worked;
            std::vector<ReportRow> rows = refusing.count(job.terminal.ip) ? refused() : kOk;
            for (ReportRow& each : rows) each.ip = job.terminal.ip;
            return rows;
        };
        // The ask is passed even when it is 0, because 30 listed terminals would otherwise get a
        // canary by default. In the halting case the odd addresses up to 19 refuse, 10 of the
        // first 20, so 50 % exceeds the 30 allowed.
        Rollout rollout({chooseCanary(c.canaries, jobs.size(), false, {}), c.haltAt, {}, 0ms}, jobs);
        std::vector<RolloutPhase> phases;
        FleetOptions options;
        options.parallel = 1;  // one at a time: the halt comes at exactly 20
        // Handed over by address, so the rollout has to outlive the run. The test itself never
        // calls connectKnown, admit or ended here; the phases it sees come from the runner doing
        // so.
        options.rollout = &rollout;
        options.phaseChanged = [&](RolloutPhase phase) { phases.push_back(phase); };
        const std::vector<TerminalOutcome> outcomes =
            runFleet(jobs, work, options, {notCancelled, notCancelled}, {});
        EXPECT_EQ(worked.load(), c.worked);
        // The first phase is reported too, not just the changes: a run without a canary begins
        // with Rest.
        EXPECT_EQ(phases, c.phases);
        // A terminal that was never started still has an outcome at its own index, with a skipped
        // row for each of its two settings, so the report lacks none of them.
        ASSERT_EQ(outcomes.size(), 30u);
        for (std::size_t i = c.worked; i < outcomes.size(); ++i) {
            ASSERT_EQ(outcomes[i].rows.size(), 2u);
            EXPECT_EQ(outcomes[i].rows[0].result, RowResult::Skipped);
            EXPECT_EQ(outcomes[i].rows[0].cause, c.skippedFor);
        }
    }
}

}  // namespace
}  // namespace fleet
