#include "fleet/FleetRunner.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace fleet {

namespace {

// Everything the worker threads touch. They share its ownership with the
// caller, so a caller that stops at once can leave them running.
struct FleetState {
    FleetState(const std::vector<TerminalJob>& jobs, TerminalWork work, TerminalFinished finished,
               const FleetStop& callerStop)
        : jobs(jobs), work(std::move(work)), finished(std::move(finished)), outcomes(jobs.size()),
          started(jobs.size(), false), callerStop(&callerStop)
    {
    }

    const std::vector<TerminalJob> jobs;
    const TerminalWork work;
    const TerminalFinished finished;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next{0};

    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    std::vector<TerminalOutcome> outcomes;  // rows so far, also of running terminals
    std::vector<bool> started;              // the job's first request may be out
    std::size_t done = 0;
    std::size_t running = 0;
    std::size_t workersLeft = 0;
    bool abandoned = false;  // the caller returned: report nothing more
    // The caller's flags, read only while it has not returned.
    const FleetStop* callerStop;

    // Takes over the caller's stop flags (with mutex held).
    void followCaller()
    {
        if (!abandoned && (callerStop->cancel.load() || callerStop->stopNow.load())) stop = true;
    }

    void runJobs()
    {
        for (;;) {
            {
                const std::lock_guard lock(mutex);
                followCaller();
                if (abandoned || stop.load()) break;
            }
            const std::size_t index = next.fetch_add(1);
            if (index >= jobs.size()) break;
            runJob(index);
        }
        const std::lock_guard lock(mutex);
        --workersLeft;
        changed.notify_all();
    }

    void runJob(std::size_t index)
    {
        const TerminalJob& job = jobs[index];
        {
            const std::lock_guard lock(mutex);
            outcomes[index].terminal = job.terminal;
            started[index] = true;
            ++running;
        }
        const auto rowDone = [&](const ReportRow& row) {
            const std::lock_guard lock(mutex);
            outcomes[index].rows.push_back(row);
            followCaller();
        };
        std::vector<ReportRow> rows = work(job, stop, rowDone);
        const std::lock_guard lock(mutex);
        --running;
        if (abandoned) return;
        outcomes[index].rows = std::move(rows);
        outcomes[index].ended = true;
        ++done;
        if (finished) finished(outcomes[index], done);
        changed.notify_all();
    }

    // Rows for what a job has not reported yet (with mutex held). In a job
    // that had started, the first of them may be on its way to the terminal:
    // it is failed, not skipped, since nobody knows whether it took.
    void completeWithSkipped(std::size_t index)
    {
        TerminalOutcome& outcome = outcomes[index];
        outcome.terminal = jobs[index].terminal;
        bool mayBeUnderWay = started[index];
        for (ReportRow row : skippedRows(jobs[index], msgSkippedInterrupted)) {
            const bool reported = std::any_of(outcome.rows.begin(), outcome.rows.end(),
                                              [&](const ReportRow& r) { return r.setting == row.setting; });
            if (reported) continue;
            if (mayBeUnderWay) {
                row.result = RowResult::Failed;
                row.message = msgStoppedUnderWay;
                mayBeUnderWay = false;
            }
            outcome.rows.push_back(std::move(row));
        }
    }
};

}  // namespace

bool TerminalOutcome::allOk() const
{
    return std::all_of(rows.begin(), rows.end(),
                       [](const ReportRow& row) { return row.result == RowResult::Ok; });
}

std::vector<TerminalOutcome> runFleet(const std::vector<TerminalJob>& jobs, const TerminalWork& work,
                                      int parallel, const FleetStop& stop, const TerminalFinished& finished,
                                      const FleetTick& tick)
{
    const auto state = std::make_shared<FleetState>(jobs, work, finished, stop);
    const std::size_t threadCount =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(parallel, 1)), jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        try {
            {
                const std::lock_guard lock(state->mutex);
                ++state->workersLeft;
            }
            threads.emplace_back([state] { state->runJobs(); });
        } catch (const std::system_error&) {
            const std::lock_guard lock(state->mutex);
            --state->workersLeft;
            break;  // the system gives no more threads: fewer run at once
        }
    }
    if (threads.empty() && !jobs.empty()) {
        {
            const std::lock_guard lock(state->mutex);
            ++state->workersLeft;
        }
        threads.emplace_back([state] { state->runJobs(); });
    }

    std::unique_lock lock(state->mutex);
    for (;;) {
        state->followCaller();
        if (state->workersLeft == 0 || stop.stopNow.load()) break;
        const std::size_t running = state->running;
        lock.unlock();
        if (tick) tick(running);
        lock.lock();
        state->changed.wait_for(lock, std::chrono::milliseconds(200));
    }

    const bool allEnded = state->workersLeft == 0;
    state->abandoned = true;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!state->outcomes[i].ended) state->completeWithSkipped(i);
    }
    std::vector<TerminalOutcome> outcomes = state->outcomes;
    lock.unlock();
    for (std::thread& thread : threads) {
        if (allEnded)
            thread.join();
        else
            thread.detach();
    }
    return outcomes;
}

}  // namespace fleet
