#pragma once
// Runs the terminals of a batch in parallel, a fixed number at a time.

#include "fleet/TerminalRun.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace fleet {

// One terminal's job and the rows it produced.
struct TerminalOutcome {
    Terminal terminal;
    std::vector<ReportRow> rows;

    bool allOk() const;
};

inline constexpr int kDefaultParallel = 32;
inline constexpr int kMaxParallel = 256;

using TerminalWork = std::function<std::vector<ReportRow>(const TerminalJob&)>;
// Called once per terminal as it ends, never two at a time; `done` counts the ended ones.
using TerminalFinished = std::function<void(const TerminalOutcome&, std::size_t done)>;

// Runs `work` for each job on up to `parallel` threads and returns the
// outcomes in the order of the jobs. Once `cancel` is set no further job
// starts; each job not started gets skipped rows.
std::vector<TerminalOutcome> runFleet(const std::vector<TerminalJob>& jobs, const TerminalWork& work,
                                      int parallel, const std::atomic<bool>& cancel,
                                      const TerminalFinished& finished);

}  // namespace fleet
