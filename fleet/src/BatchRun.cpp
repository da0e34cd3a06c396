#include "fleet/BatchRun.h"

#include <iterator>
#include <optional>
#include <string>

namespace fleet {

namespace {

// `waited`: a canary's callback was waited for in vain and nothing else was sent.
void checkArrivals(const BatchRun& run, std::vector<TerminalOutcome>& outcomes, const FleetStop& stop,
                   const BatchRunHooks& hooks, bool waited)
{
    ArrivalCheck& arrivals = *run.arrivals;
    const std::vector<ArrivalDue> due = arrivalsDue(outcomes, run.carried ? *run.carried : std::vector<ReportRow>{});
    const std::size_t awaited = awaitedCallbacks(due);
    if (awaited > 0 && !stop.cancelled() && !waited) {
        if (hooks.waitingForCallbacks) hooks.waitingForCallbacks(awaited);
        arrivals.wait(outcomes, due, run.verifyWithin, stop.cancel);
    }
    arrivals.stop();
    std::vector<ReportRow> arrivalRows;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!due[i].row) continue;
        TerminalOutcome& outcome = outcomes[i];
        ReportRow row = arrivalRow(outcome.terminal, due[i].awaited, arrivals.table().find(outcome.terminal.ip),
                                   run.verifyWithin, stop.cancelled(), run.send.language);
        if (row.time.empty()) row.time = localTimeNow();
        arrivalRows.push_back(row);
        outcome.rows.push_back(std::move(row));
    }
    run.report.append(arrivalRows);
}

// The limit is raised as far as it goes first; what still does not fit is
// said before anything is sent.
SendSettings fitToDescriptors(const BatchRun& run, const BatchRunHooks& hooks)
{
    SendSettings send = run.send;
    const ParallelFit fit = fitParallel(send.parallel, run.jobs.size(), descriptorRoom());
    if (fit.lowered() && hooks.parallelLowered) hooks.parallelLowered(fit);
    send.parallel = fit.parallel;
    return send;
}

}  // namespace

std::vector<TerminalOutcome> runBatch(const BatchRun& run, const FleetStop& callerStop, const BatchRunHooks& hooks)
{
    // A report that can no longer be written stops the sending as a Stop does.
    const FleetStop stop{callerStop.cancel, callerStop.stopNow, &run.report.failed()};
    const RowDone rowDone = [&](const ReportRow& row) { run.report.append({row}); };
    const SendSettings send = fitToDescriptors(run, hooks);
    std::optional<Rollout> rollout;
    if (run.rollout.canary.any() || run.rollout.haltAtPercent) {
        RolloutRule rule = run.rollout;
        if (run.arrivals) {
            const ArrivalCheck& arrivals = *run.arrivals;
            rule.callbackArrived = [&arrivals](const std::string& ip) {
                const std::optional<listener::SenderRecord> record = arrivals.table().find(ip);
                return record && record->count > 0 && record->first;
            };
            rule.callbackWithin = run.verifyWithin;
        }
        rollout.emplace(std::move(rule), run.jobs);
    }
    const auto phaseChanged = [&](RolloutPhase phase) {
        if (hooks.phaseChanged && phase != RolloutPhase::Stopped) hooks.phaseChanged(phase);
        if (hooks.rolloutStopped && phase == RolloutPhase::Stopped) hooks.rolloutStopped(*rollout->stop());
    };
    std::vector<TerminalOutcome> outcomes =
        sendToSite(run.jobs, run.fields, send, stop, hooks.finished, hooks.tick, hooks.started, rowDone,
                   rollout ? &*rollout : nullptr, phaseChanged);
    // What a stop added to the terminals that had not ended, in one piece.
    std::vector<ReportRow> stopRows;
    for (const TerminalOutcome& outcome : outcomes) {
        if (outcome.handedOver < outcome.rows.size())
            stopRows.insert(stopRows.end(), outcome.rows.begin() + static_cast<std::ptrdiff_t>(outcome.handedOver),
                            outcome.rows.end());
    }
    run.report.append(stopRows);
    // Stopped at once: no arrival rows.
    if (run.arrivals && !stop.stopNow.load())
        checkArrivals(run, outcomes, stop, hooks, rollout && rollout->canaryCallbackMissing());
    return outcomes;
}

std::vector<ReportRow> takeAllRows(std::vector<ReportRow> carried, std::vector<TerminalOutcome>& outcomes)
{
    std::vector<ReportRow> rows = std::move(carried);
    std::size_t count = rows.size();
    for (const TerminalOutcome& outcome : outcomes) count += outcome.rows.size();
    rows.reserve(count);
    for (TerminalOutcome& outcome : outcomes) std::move(outcome.rows.begin(), outcome.rows.end(), std::back_inserter(rows));
    outcomes.clear();
    return rows;
}

}  // namespace fleet
