#pragma once
// Runs the terminals of a batch in parallel, a fixed number at a time.

#include "fleet/Rollout.h"
#include "fleet/TerminalRun.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace fleet {

// One terminal's job and the rows it produced.
struct TerminalOutcome {
    Terminal terminal;
    std::vector<ReportRow> rows;
    // Its work ran to the end and `finished` was called for it; otherwise
    // its rows were completed with skipped ones when the run stopped.
    bool ended = false;
    // The first rows, handed to FleetOptions::rowDone; the rest were added at a stop.
    std::size_t handedOver = 0;

    bool allOk() const;
};

inline constexpr int kDefaultParallel = 32;
inline constexpr int kMaxParallel = 256;

// The connect sweep before the requests: every listed IPv4 terminal's port
// is tried, all at once as far as the descriptors left beside the running
// terminals allow (DescriptorBudget.h), and only terminals that accepted the
// connection go to the workers. One that could not be reached ends at once
// with the device client's failure for that connect, so switched-off
// terminals cost one connect time-out in all, not one per worker or per round.
struct ReachSweep {
    std::uint16_t port = 8090;
    std::chrono::milliseconds connectTimeout{2000};  // the device client's own
    // A bound of its own on the connects in flight, below the budget's.
    std::size_t parallel = std::numeric_limits<std::size_t>::max();
};

// Starts one of the run's threads; throws std::system_error when the system
// will not start another.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

// Called as a terminal's work begins; like `TerminalFinished`, never two at a
// time and never after runFleet has returned.
using TerminalStarted = std::function<void(const Terminal&)>;
// Called with each row as soon as it is known, on the thread of its
// terminal, never two at a time and never after runFleet has returned. A
// terminal's rows all come here before its `finished` (those its work did not
// hand over as it went, just before). It holds up the terminal: keep it short.
using RowDone = std::function<void(const ReportRow&)>;

// The hooks run on the worker threads but never under the lock the workers
// share, so a slow one holds up no other terminal's requests.
struct FleetOptions {
    int parallel = kDefaultParallel;  // terminals whose requests run at once
    std::optional<ReachSweep> sweep = {};  // unset: every terminal goes to the workers
    TerminalStarted started = {};          // optional
    RowDone rowDone = {};                  // optional
    ThreadStart startThread = {};          // unset: std::thread
    Language language = Language::English;  // of the rows a stop completes
    // Set: asked before each terminal starts and told as each ends; jobs it
    // never lets start are skipped with its stop's cause. It must outlive the call.
    Rollout* rollout = nullptr;
    // Called on the calling thread when the rollout's phase changes.
    std::function<void(RolloutPhase)> phaseChanged = {};
};

// One terminal's work. It stops starting requests once `stop` is set, and
// hands each row to `rowDone` as soon as it is known.
using TerminalWork = std::function<std::vector<ReportRow>(
    const TerminalJob& job, const std::atomic<bool>& stop, const std::function<void(const ReportRow&)>& rowDone)>;
// Called once per terminal as it ends, never two at a time; `done` counts the ended ones.
using TerminalFinished = std::function<void(const TerminalOutcome&, std::size_t done)>;
// Called on the calling thread about five times a second while terminals run.
using FleetTick = std::function<void(std::size_t running)>;

struct FleetStop {
    // Set: no further terminal or request starts; the running ones finish.
    const std::atomic<bool>& cancel;
    // Set: return at once. Running terminals keep the rows they finished and
    // skipped rows for the rest; their threads are left to end on their own
    // and touch nothing of the caller's after this returns.
    const std::atomic<bool>& stopNow;
    // Optional: set as `cancel`, when what goes out could no longer be recorded.
    const std::atomic<bool>* cannotRecord = nullptr;

    bool cancelled() const { return cancel.load() || (cannotRecord && cannotRecord->load()); }
};

// Runs `work` for each job on up to `options.parallel` threads and returns
// the outcomes in the order of the jobs; a job not started gets skipped rows.
// When the system starts fewer threads than asked, fewer terminals run at
// once; when it starts none, the run ends there and every job is skipped with
// the message of a local shortage of threads.
// With a sweep, jobs start in the order their connects end, and the job of
// an unreachable terminal reaches `work` with `unreachable` set.
// `work` is copied: what it captures must stay valid on its own (by value).
std::vector<TerminalOutcome> runFleet(const std::vector<TerminalJob>& jobs, const TerminalWork& work,
                                      const FleetOptions& options, const FleetStop& stop,
                                      const TerminalFinished& finished, const FleetTick& tick = {});

inline std::vector<TerminalOutcome> runFleet(const std::vector<TerminalJob>& jobs, const TerminalWork& work,
                                             int parallel, const FleetStop& stop, const TerminalFinished& finished,
                                             const FleetTick& tick = {})
{
    return runFleet(jobs, work, FleetOptions{parallel, std::nullopt, {}, {}}, stop, finished, tick);
}

}  // namespace fleet
