#pragma once
// One batch run in the order every front end follows, so that the window and
// the command line write the same report: the sending, each row to the report
// as it comes, skipped rows for what never finished, then the arrival check.
// The front ends only show it.

#include "fleet/ArrivalCheck.h"
#include "fleet/DescriptorBudget.h"
#include "fleet/FleetRunner.h"
#include "fleet/ReportWriter.h"
#include "fleet/Rollout.h"
#include "fleet/SiteSend.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace fleet {

struct BatchRun {
    const std::vector<TerminalJob>& jobs;
    const FieldMap& fields;
    SendSettings send;
    // Open; each row goes in as soon as its setting ends. Once it cannot be
    // written, no further request starts (as at a first Stop).
    ReportWriter& report;
    // Listening already, or null for no arrival check.
    ArrivalCheck* arrivals = nullptr;
    std::chrono::seconds verifyWithin{0};
    // The earlier report's rows a retry keeps, which the arrival check heeds; or null.
    const std::vector<ReportRow>* carried = nullptr;
    // Canaries first, and when to halt; with an arrival check a canary's
    // callback must arrive within `verifyWithin` too.
    RolloutRule rollout = {};
};

struct BatchRunHooks {
    // Each terminal as its first request is about to go out.
    TerminalStarted started;
    // Each terminal as it ends, after its rows went to the report.
    TerminalFinished finished;
    FleetTick tick;
    // Everything is sent and the wait for callbacks from `awaited` terminals begins.
    std::function<void(std::size_t awaited)> waitingForCallbacks;
    // Before anything is sent: fewer terminals run at once than asked, for
    // this computer's descriptor limit.
    std::function<void(const ParallelFit& fit)> parallelLowered;
    // The canaries run (Canary), then the rest goes (Rest); each told once.
    std::function<void(RolloutPhase)> phaseChanged;
    // The rest was not sent: a canary was not ok, or the run halted.
    std::function<void(const RolloutStop&)> rolloutStopped;
};

// Sends every job and returns their outcomes in the jobs' order, with
// `run.send.parallel` lowered to what the descriptor limit allows. Unless
// `stop.stopNow` ended the sending, an arrival check then adds one arrival
// row to every outcome and to the report; `stop.cancel` ends its wait too,
// and a report that could not be written keeps it from starting.
std::vector<TerminalOutcome> runBatch(const BatchRun& run, const FleetStop& stop, const BatchRunHooks& hooks);

// The finished report's rows: `carried`, then every outcome's, moved out of
// `outcomes` (a large site's rows are held once, not twice, while the report is written).
std::vector<ReportRow> takeAllRows(std::vector<ReportRow> carried, std::vector<TerminalOutcome>& outcomes);

}  // namespace fleet
