#include "fleet/BatchRun.h"

#include <iterator>

namespace fleet {

namespace {

void checkArrivals(const BatchRun& run, std::vector<TerminalOutcome>& outcomes, const std::atomic<bool>& cancel,
                   const BatchRunHooks& hooks)
{
    ArrivalCheck& arrivals = *run.arrivals;
    const std::vector<ArrivalDue> due = arrivalsDue(outcomes, run.carried ? *run.carried : std::vector<ReportRow>{});
    const std::size_t awaited = awaitedCallbacks(due);
    if (awaited > 0 && !cancel.load()) {
        if (hooks.waitingForCallbacks) hooks.waitingForCallbacks(awaited);
        arrivals.wait(outcomes, due, run.verifyWithin, cancel);
    }
    arrivals.stop();
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!due[i].row) continue;
        TerminalOutcome& outcome = outcomes[i];
        ReportRow row = arrivalRow(outcome.terminal, due[i].awaited, arrivals.table().find(outcome.terminal.ip),
                                   run.verifyWithin, cancel.load(), run.send.language);
        if (row.time.empty()) row.time = localTimeNow();
        run.report.append({row});
        outcome.rows.push_back(std::move(row));
    }
}

}  // namespace

std::vector<TerminalOutcome> runBatch(const BatchRun& run, const FleetStop& stop, const BatchRunHooks& hooks)
{
    const auto finished = [&](const TerminalOutcome& outcome, std::size_t done) {
        run.report.append(outcome.rows);
        if (hooks.finished) hooks.finished(outcome, done);
    };
    std::vector<TerminalOutcome> outcomes =
        sendToSite(run.jobs, run.fields, run.send, stop, finished, hooks.tick, hooks.started);
    // What never reached `finished`: terminals stopped or never started.
    for (const TerminalOutcome& outcome : outcomes) {
        if (!outcome.ended) run.report.append(outcome.rows);
    }
    // Stopped at once: no arrival rows.
    if (run.arrivals && !stop.stopNow.load()) checkArrivals(run, outcomes, stop.cancel, hooks);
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
