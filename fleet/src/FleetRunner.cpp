#include "fleet/FleetRunner.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

namespace fleet {

bool TerminalOutcome::allOk() const
{
    return std::all_of(rows.begin(), rows.end(),
                       [](const ReportRow& row) { return row.result == RowResult::Ok; });
}

std::vector<TerminalOutcome> runFleet(const std::vector<TerminalJob>& jobs, const TerminalWork& work,
                                      int parallel, const std::atomic<bool>& cancel,
                                      const TerminalFinished& finished)
{
    std::vector<TerminalOutcome> outcomes(jobs.size());
    std::atomic<std::size_t> next{0};
    std::mutex finishedMutex;
    std::size_t done = 0;

    const auto worker = [&] {
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= jobs.size()) return;
            const TerminalJob& job = jobs[index];
            TerminalOutcome& outcome = outcomes[index];
            outcome.terminal = job.terminal;
            outcome.rows = cancel.load() ? skippedRows(job, msgSkippedInterrupted) : work(job);
            const std::lock_guard lock(finishedMutex);
            ++done;
            if (finished) finished(outcome, done);
        }
    };

    const std::size_t threadCount =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(parallel, 1)), jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // the system gives no more threads: fewer run at once
        }
    }
    if (threads.empty()) worker();
    for (std::thread& thread : threads) thread.join();
    return outcomes;
}

}  // namespace fleet
