#pragma once
// How a batch run goes out over a site so that a mistake costs one terminal,
// not a building: a canary gets every setting before anyone else, and the
// rest only goes once it is ok; and a run whose ended terminals are not ok
// beyond a share halts. The runner asks this rule before each terminal; the
// front ends only choose its settings and tell what it decided.

#include "fleet/Causes.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fleet {

// A list of more terminals than this gets one canary on a first run unless told otherwise.
inline constexpr std::size_t kCanaryListAbove = 10;
// The halt rule applies once this many terminals have ended.
inline constexpr std::size_t kHaltAfterEnded = 20;
// A terminal that is on answers a connect within this on a local network.
inline constexpr std::chrono::milliseconds kCanaryGrace{300};

// The addresses of the rows a list marks to go first: its column headed
// canary, 试发 or 先试 holds 1, 是, yes, y or true there.
std::set<std::string> markedCanaries(const std::vector<Terminal>& terminals, const ListColumns& columns);

// Which terminals go first.
struct CanaryChoice {
    // The first this many listed terminals that accept a connect (one that
    // is switched off is passed over as the connect sweep finds it).
    std::size_t firstReachable = 0;
    // Instead, these terminals (by address) when the run sends to any of them.
    std::set<std::string> marked;

    bool any() const { return firstReachable > 0; }
};

// `asked`: how many canaries the user asked for (0: none); unset, the
// default: on a first run, the marked rows, or one canary when the list holds
// more than kCanaryListAbove terminals; a retry has none.
CanaryChoice chooseCanary(std::optional<std::size_t> asked, std::size_t listed, bool retry,
                          std::set<std::string> marked);

struct RolloutRule {
    CanaryChoice canary;
    // Once kHaltAfterEnded terminals have ended, more than this percentage of
    // them not ok halts the run. Unset: never.
    std::optional<int> haltAtPercent;
    // With an arrival check: whether the terminal's callback has come, and
    // how long a canary whose heartbeat was ok waits for it.
    std::function<bool(const std::string& ip)> callbackArrived;
    std::chrono::milliseconds callbackWithin{0};
    // A terminal listed before the first reachable one whose connect has not
    // ended within this time (from the rule's start) is probably switched
    // off: it is not waited for to choose the canary.
    std::chrono::milliseconds canaryGrace{kCanaryGrace};
};

// Why the rest of a run was not sent.
struct RolloutStop {
    Cause cause = Cause::CanaryFailed;  // CanaryFailed or Halted
    // CanaryFailed: the first listed canary that was not ok, and its first
    // row that is not ok (for a callback that never came, a row saying so).
    Terminal canary;
    ReportRow failedRow;
    std::chrono::seconds waited{0};  // for a callback that never came
    // Halted: the terminals that counted, how many were not ok, the share,
    // and the cause most of them share.
    std::size_t ended = 0;
    std::size_t notOk = 0;
    int percent = 0;
    Cause leadingCause = Cause::Failed;
    std::size_t leadingCount = 0;
};

// What the front ends tell: what failed on which canary or why the run
// halted, and what to check.
// "先试的终端 10.1.2.3（大厅）没有成功，其余终端未发送：心跳回调地址被拒绝: 密码错误 - 检查…"
std::string rolloutStopText(const RolloutStop& stop, Language language);

enum class RolloutPhase {
    Canary,   // only the canaries (and terminals found switched off) start
    Rest,     // every terminal may start
    Stopped,  // no further terminal starts
};

// The rule at work during one run. Not thread-safe: the runner calls it under
// its own lock. Jobs are told by their index in the run's jobs.
class Rollout {
public:
    Rollout(RolloutRule rule, const std::vector<TerminalJob>& jobs);

    // The job's connect has ended (or it is not tried before its requests):
    // `reachable` false when the sweep found it switched off.
    void connectKnown(std::size_t job, bool reachable);

    enum class Admission { Start, Wait, Never };
    // Whether the job, whose connect is known, may start now.
    Admission admit(std::size_t job, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // A started job ended with these rows.
    void ended(std::size_t job, const std::vector<ReportRow>& rows);
    // Looks at the canaries' callbacks; now and then while a canary waits.
    void poll(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

    RolloutPhase phase() const;
    const std::optional<RolloutStop>& stop() const { return stop_; }
    // The run stopped for a canary that ended ok but whose callback never
    // came (its wait is over).
    bool canaryCallbackMissing() const { return callbackMissing_; }

private:
    enum class Connect { Unknown, Reachable, Unreachable };
    bool canaryPhaseOver() const;
    bool mayBeCanary(std::size_t job, std::chrono::steady_clock::time_point now) const;
    void advanceFrontier();
    void settleCanaries();
    Admission decide(std::size_t job, std::chrono::steady_clock::time_point now);
    void countForHalt(std::size_t job, const std::vector<ReportRow>& rows);

    const RolloutRule rule_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::vector<Terminal> terminals_;
    std::vector<Connect> connect_;
    // Marked canaries, when the run sends to any of them; otherwise the first reachable ones are chosen.
    std::set<std::size_t> marked_;
    std::set<std::size_t> canaries_;       // chosen so far
    // The first job that is neither known to be switched off nor a canary.
    std::size_t frontier_ = 0;
    std::set<std::size_t> canariesOk_;     // ended ok, callback included
    struct CanaryFailure {
        ReportRow row;
        std::chrono::seconds waited{0};
    };
    std::map<std::size_t, CanaryFailure> canaryFailures_;
    std::map<std::size_t, std::chrono::steady_clock::time_point> awaitingCallback_;  // until when
    bool canaryOver_ = false;
    bool callbackMissing_ = false;
    std::size_t ended_ = 0, notOk_ = 0;
    std::vector<bool> startedJobs_;  // a halt holds back only what has not started
    std::size_t startedCount_ = 0;
    std::map<Cause, std::size_t> notOkCauses_;
    std::vector<Cause> causeOrder_;  // as first seen, for ties
    std::optional<RolloutStop> stop_;
};

}  // namespace fleet
