#include "fleet/Rollout.h"

#include "fleet/ArrivalCheck.h"
#include "fleet/RunSummary.h"
#include "fleet/SettingNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace fleet {

namespace {

std::string trimmedLower(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool isCanaryHeader(std::string_view header)
{
    const std::string name = trimmedLower(header);
    return name == "canary" || name == "试发" || name == "先试";
}

bool marksCanary(std::string_view field)
{
    constexpr std::array kYes{"1", "是", "yes", "y", "true"};
    const std::string value = trimmedLower(field);
    return std::find(kYes.begin(), kYes.end(), value) != kYes.end();
}

const ReportRow* firstNotOk(const std::vector<ReportRow>& rows)
{
    const auto found =
        std::find_if(rows.begin(), rows.end(), [](const ReportRow& row) { return row.result != RowResult::Ok; });
    return found == rows.end() ? nullptr : &*found;
}

bool heartbeatOk(const std::vector<ReportRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const ReportRow& row) {
        return row.setting == "heartbeat" && row.result == RowResult::Ok;
    });
}

std::string terminalText(const Terminal& terminal, Language language)
{
    if (terminal.name.empty()) return terminal.ip;
    return terminal.ip + (language == Language::Chinese ? "（" + terminal.name + "）" : " (" + terminal.name + ")");
}

// "心跳回调地址", "heartbeat"; the arrival row stands for the callback.
std::string settingText(const ReportRow& row, Language language)
{
    if (row.setting == kArrivalSetting) return language == Language::Chinese ? "回调" : "callback";
    const SettingName* setting = findSetting(row.setting);
    if (language == Language::Chinese && setting) return setting->command().label;
    return row.setting;
}

std::string resultVerb(const ReportRow& row, Language language)
{
    const bool chinese = language == Language::Chinese;
    if (row.cause == Cause::NoCallback) return chinese ? "未到达" : " did not arrive";
    switch (row.result) {
    case RowResult::Refused: return chinese ? "被拒绝" : " refused";
    case RowResult::Unconfirmed: return chinese ? "未确认" : " unconfirmed";
    case RowResult::Skipped: return chinese ? "未发送" : " not sent";
    case RowResult::Ok:
    case RowResult::Failed: break;
    }
    return chinese ? "失败" : " failed";
}

// A refusal is told by the terminal's own reason and what to check; any
// other row by its message, which names its cause.
std::string whatFailed(const RolloutStop& stop, Language language)
{
    const ReportRow& row = stop.failedRow;
    if (row.cause == Cause::NoCallback)
        return causeMessage(row.cause, language,
                            (language == Language::Chinese ? "等待了 " : "waited ") + secondsText(stop.waited, language));
    const std::string message = rowMessage(row, language);
    if (row.result != RowResult::Refused) return message;
    const std::string text = causeText(row.cause, language);
    const std::string_view open = language == Language::Chinese ? "（" : " (";
    const std::string_view close = language == Language::Chinese ? "）" : ")";
    std::string_view rest(message);
    if (!rest.starts_with(text) || !rest.substr(text.size()).starts_with(open) || !rest.ends_with(close))
        return message;
    rest = rest.substr(text.size() + open.size());
    rest.remove_suffix(close.size());
    return std::string(rest) + " - " + causeAdvice(row.cause, language);
}

}  // namespace

std::set<std::string> markedCanaries(const std::vector<Terminal>& terminals, const ListColumns& columns)
{
    const std::vector<std::string> headers = columns.otherHeaders();
    const auto column = std::find_if(headers.begin(), headers.end(), isCanaryHeader);
    std::set<std::string> marked;
    if (column == headers.end()) return marked;
    const auto field = static_cast<std::size_t>(column - headers.begin());
    for (const Terminal& terminal : terminals) {
        if (field < terminal.otherFields.size() && marksCanary(terminal.otherFields[field])) marked.insert(terminal.ip);
    }
    return marked;
}

CanaryChoice chooseCanary(std::optional<std::size_t> asked, std::size_t listed, bool retry,
                          std::set<std::string> marked)
{
    if (!asked) {
        if (retry) return {};
        if (marked.empty() && listed <= kCanaryListAbove) return {};
        asked = 1;
    }
    if (*asked == 0) return {};
    return {*asked, std::move(marked)};
}

std::string rolloutStopText(const RolloutStop& stop, Language language)
{
    const bool chinese = language == Language::Chinese;
    if (stop.cause == Cause::CanaryFailed) {
        const std::string failed = settingText(stop.failedRow, language) + resultVerb(stop.failedRow, language) +
                                   ": " + whatFailed(stop, language);
        if (chinese) return "先试的终端 " + terminalText(stop.canary, language) + " 没有成功，其余终端未发送：" + failed;
        return "the canary " + terminalText(stop.canary, language) +
               " was not ok, so nothing was sent to the rest: " + failed;
    }
    const std::string leading = causeText(stop.leadingCause, language);
    if (chinese) {
        return "未成功的终端超过 " + std::to_string(stop.percent) + "%，已停止：已结束的 " + std::to_string(stop.ended) +
               " 台中 " + std::to_string(stop.notOk) + " 台未成功，其余终端未发送。最多的原因（" +
               std::to_string(stop.leadingCount) + " 台）：" + leading;
    }
    return "halted: " + std::to_string(stop.notOk) + " of the " + std::to_string(stop.ended) +
           " terminals that ended were not ok (more than " + std::to_string(stop.percent) +
           " %), so the rest was not sent. Leading cause (" + std::to_string(stop.leadingCount) +
           (stop.leadingCount == 1 ? " terminal): " : " terminals): ") + std::string(causeCode(stop.leadingCause)) +
           ": " + leading;
}

Rollout::Rollout(RolloutRule rule, const std::vector<TerminalJob>& jobs)
    : rule_(std::move(rule)), connect_(jobs.size(), Connect::Unknown), startedJobs_(jobs.size(), false)
{
    terminals_.reserve(jobs.size());
    for (std::size_t job = 0; job < jobs.size(); ++job) {
        terminals_.push_back(jobs[job].terminal);
        if (rule_.canary.marked.count(jobs[job].terminal.ip)) marked_.insert(job);
    }
    canaryOver_ = !rule_.canary.any() || jobs.empty();
}

void Rollout::connectKnown(std::size_t job, bool reachable)
{
    if (job >= connect_.size()) return;
    connect_[job] = reachable ? Connect::Reachable : Connect::Unreachable;
    advanceFrontier();
    settleCanaries();
}

// The first listed terminals that accept a connect, in the list's order: a
// job is the next canary once every job before it is known to be switched
// off or is a canary itself. After the grace, the first job known to be
// reachable goes without waiting for the connects still under way before it.
bool Rollout::mayBeCanary(std::size_t job, std::chrono::steady_clock::time_point now) const
{
    if (canaries_.size() >= rule_.canary.firstReachable || connect_[job] != Connect::Reachable) return false;
    if (job == frontier_) return true;
    if (now - started_ < rule_.canaryGrace) return false;
    for (std::size_t before = frontier_; before < job; ++before) {
        if (connect_[before] == Connect::Reachable && !canaries_.count(before)) return false;
    }
    return true;
}

void Rollout::advanceFrontier()
{
    while (frontier_ < connect_.size() &&
           (connect_[frontier_] == Connect::Unreachable || canaries_.count(frontier_)))
        ++frontier_;
}

Rollout::Admission Rollout::admit(std::size_t job, std::chrono::steady_clock::time_point now)
{
    const Admission admission = decide(job, now);
    if (admission == Admission::Start && job < startedJobs_.size() && !startedJobs_[job]) {
        startedJobs_[job] = true;
        ++startedCount_;
    }
    return admission;
}

Rollout::Admission Rollout::decide(std::size_t job, std::chrono::steady_clock::time_point now)
{
    if (stop_) return Admission::Never;
    if (canaryOver_ || job >= connect_.size()) return Admission::Start;
    if (!marked_.empty()) {
        if (!marked_.count(job)) return connect_[job] == Connect::Unreachable ? Admission::Start : Admission::Wait;
        canaries_.insert(job);
        return Admission::Start;
    }
    // Passed over: its job ends at once with the failed connect.
    if (connect_[job] == Connect::Unreachable) return Admission::Start;
    if (!mayBeCanary(job, now)) return Admission::Wait;
    canaries_.insert(job);
    advanceFrontier();
    return Admission::Start;
}

// Every canary has been chosen and has ended, ok (its callback included) or not.
bool Rollout::canaryPhaseOver() const
{
    if (canariesOk_.size() + canaryFailures_.size() < canaries_.size() || !awaitingCallback_.empty()) return false;
    if (!marked_.empty()) return canaries_.size() == marked_.size();
    // Fewer reachable terminals than canaries asked for: over once no job is left to be one.
    return canaries_.size() >= rule_.canary.firstReachable || frontier_ == connect_.size();
}

// The canaries all ran: the rest goes, or none of it when one was not ok
// (the first listed of those is named).
void Rollout::settleCanaries()
{
    if (canaryOver_ || stop_ || !canaryPhaseOver()) return;
    if (canaryFailures_.empty()) {
        canaryOver_ = true;
        return;
    }
    const auto& [job, failure] = *canaryFailures_.begin();
    RolloutStop made;
    made.cause = Cause::CanaryFailed;
    made.canary = terminals_[job];
    made.failedRow = failure.row;
    made.waited = failure.waited;
    callbackMissing_ = failure.row.cause == Cause::NoCallback;
    stop_ = std::move(made);
}

void Rollout::countForHalt(std::size_t job, const std::vector<ReportRow>& rows)
{
    // A building always has a few switched off: they say nothing of what is sent.
    if (connect_[job] == Connect::Unreachable) return;
    // Nor does a terminal that was sent nothing (a stop for another reason skipped it).
    if (std::all_of(rows.begin(), rows.end(), [](const ReportRow& row) { return row.result == RowResult::Skipped; }))
        return;
    ++ended_;
    if (const ReportRow* failed = firstNotOk(rows)) {
        ++notOk_;
        if (notOkCauses_[failed->cause]++ == 0) causeOrder_.push_back(failed->cause);
    }
    if (stop_ || !rule_.haltAtPercent || ended_ < kHaltAfterEnded) return;
    // Every terminal has started: a halt would hold nothing back.
    if (startedCount_ >= startedJobs_.size()) return;
    const int percent = *rule_.haltAtPercent;
    if (notOk_ * 100 <= static_cast<std::size_t>(std::max(percent, 0)) * ended_) return;
    RolloutStop made;
    made.cause = Cause::Halted;
    made.ended = ended_;
    made.notOk = notOk_;
    made.percent = percent;
    for (const Cause cause : causeOrder_) {
        if (notOkCauses_[cause] > made.leadingCount) {
            made.leadingCause = cause;
            made.leadingCount = notOkCauses_[cause];
        }
    }
    stop_ = std::move(made);
}

void Rollout::ended(std::size_t job, const std::vector<ReportRow>& rows)
{
    if (job >= connect_.size()) return;
    countForHalt(job, rows);
    if (canaryOver_ || stop_ || !canaries_.count(job)) return;
    if (const ReportRow* failed = firstNotOk(rows)) {
        canaryFailures_[job] = {*failed, {}};
    } else if (rule_.callbackArrived && heartbeatOk(rows) && !rule_.callbackArrived(terminals_[job].ip)) {
        awaitingCallback_[job] = std::chrono::steady_clock::now() + rule_.callbackWithin;
        return;
    } else {
        canariesOk_.insert(job);
    }
    settleCanaries();
}

void Rollout::poll(std::chrono::steady_clock::time_point now)
{
    if (stop_) return;
    for (auto it = awaitingCallback_.begin(); it != awaitingCallback_.end();) {
        const std::size_t job = it->first;
        if (rule_.callbackArrived(terminals_[job].ip)) {
            canariesOk_.insert(job);
        } else if (now >= it->second) {
            ReportRow row;
            row.ip = terminals_[job].ip;
            row.name = terminals_[job].name;
            row.setting = kArrivalSetting;
            row.result = RowResult::Failed;
            row.cause = Cause::NoCallback;
            canaryFailures_[job] = {row, std::chrono::duration_cast<std::chrono::seconds>(rule_.callbackWithin)};
        } else {
            ++it;
            continue;
        }
        it = awaitingCallback_.erase(it);
    }
    settleCanaries();
}

RolloutPhase Rollout::phase() const
{
    if (stop_) return RolloutPhase::Stopped;
    return canaryOver_ ? RolloutPhase::Rest : RolloutPhase::Canary;
}

}  // namespace fleet
