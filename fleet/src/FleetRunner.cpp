#include "fleet/FleetRunner.h"

#include "device/DeviceAddress.h"
#include "discovery/PortScan.h"

#include <boost/asio/ip/address_v4.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace fleet {

namespace {

// Everything the worker threads touch. They share its ownership with the
// caller, so a caller that stops at once can leave them running.
struct FleetState {
    FleetState(const std::vector<TerminalJob>& jobs, TerminalWork work, TerminalStarted startedHook,
               TerminalFinished finished, const FleetStop& callerStop, Language language)
        : jobs(jobs), work(std::move(work)), startedHook(std::move(startedHook)), finished(std::move(finished)),
          language(language),
          unreachable(jobs.size()),
          outcomes(jobs.size()), started(jobs.size(), false), callerStop(&callerStop)
    {
    }

    const std::vector<TerminalJob> jobs;
    const TerminalWork work;
    const TerminalStarted startedHook;
    const TerminalFinished finished;
    const Language language;
    std::atomic<bool> stop{false};

    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    std::deque<std::size_t> ready;  // jobs that may start, in the order they start
    bool sweeping = false;          // more jobs may become ready
    std::vector<std::optional<ConnectFailure>> unreachable;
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

    // The next job to start, or nothing when no more will.
    std::optional<std::size_t> nextJob()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            followCaller();
            if (abandoned || stop.load()) return std::nullopt;
            if (!ready.empty()) {
                const std::size_t index = ready.front();
                ready.pop_front();
                return index;
            }
            if (!sweeping) return std::nullopt;
            // The caller's flags are not signalled: look at them now and then.
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    void runJobs()
    {
        while (const std::optional<std::size_t> index = nextJob()) runJob(*index);
        const std::lock_guard lock(mutex);
        --workersLeft;
        changed.notify_all();
    }

    void runJob(std::size_t index)
    {
        TerminalJob job = jobs[index];
        {
            const std::lock_guard lock(mutex);
            job.unreachable = unreachable[index];
            outcomes[index].terminal = job.terminal;
            started[index] = true;
            ++running;
            if (!abandoned && startedHook) startedHook(job.terminal);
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

    // Tries every IPv4 terminal's port; each job becomes ready as its
    // connect ends, an unreachable one ahead of the rest since it takes no time.
    void sweep(const ReachSweep& settings)
    {
        std::map<discovery::Ipv4, std::vector<std::size_t>> jobsAt;
        {
            const std::lock_guard lock(mutex);
            for (std::size_t index = 0; index < jobs.size(); ++index) {
                const device::DeviceAddressReading reading = device::readDeviceAddress(jobs[index].terminal.ip);
                if (reading.address && reading.address->kind == device::AddressKind::Ipv4) {
                    jobsAt[boost::asio::ip::make_address_v4(reading.address->canonical).to_uint()].push_back(index);
                } else {
                    ready.push_back(index);  // a name or IPv6: the request finds out
                }
            }
        }
        std::vector<discovery::Ipv4> addresses;
        for (const auto& entry : jobsAt) addresses.push_back(entry.first);

        discovery::ScanOptions options;
        options.port = settings.port;
        options.connectTimeout = settings.connectTimeout;
        options.parallel = settings.parallel;
        options.askHttp = false;
        discovery::ScanCallbacks callbacks;
        callbacks.probed = [&](const discovery::Probe& probe) {
            if (probe.outcome == discovery::ProbeOutcome::Cancelled) return;
            const std::lock_guard lock(mutex);
            for (const std::size_t index : jobsAt[probe.address]) {
                if (probe.outcome == discovery::ProbeOutcome::Opened) {
                    ready.push_back(index);
                    continue;
                }
                const bool timedOut = probe.outcome == discovery::ProbeOutcome::TimedOut;
                unreachable[index] = ConnectFailure{device::connectFailure(probe.error, timedOut), probe.elapsed.count()};
                ready.push_front(index);
            }
            changed.notify_all();
        };
        discovery::scanPorts(addresses, options, stop, callbacks);

        const std::lock_guard lock(mutex);
        sweeping = false;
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
        for (ReportRow row : skippedRows(jobs[index], Cause::Interrupted, language)) {
            const bool reported = std::any_of(outcome.rows.begin(), outcome.rows.end(),
                                              [&](const ReportRow& r) { return r.setting == row.setting; });
            if (reported) continue;
            if (mayBeUnderWay) {
                row.result = RowResult::Failed;
                setCause(row, Cause::StoppedUnderWay, language);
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
                                      const FleetOptions& options, const FleetStop& stop,
                                      const TerminalFinished& finished, const FleetTick& tick)
{
    const auto state = std::make_shared<FleetState>(jobs, work, options.started, finished, stop, options.language);
    const std::size_t threadCount =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(options.parallel, 1)), jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(threadCount + 1);
    bool sweepStarted = false;
    if (options.sweep && !jobs.empty()) {
        state->sweeping = true;
        try {
            {
                const std::lock_guard lock(state->mutex);
                ++state->workersLeft;
            }
            threads.emplace_back([state, sweep = *options.sweep] {
                state->sweep(sweep);
                const std::lock_guard lock(state->mutex);
                --state->workersLeft;
                state->changed.notify_all();
            });
            sweepStarted = true;
        } catch (const std::system_error&) {
            const std::lock_guard lock(state->mutex);
            --state->workersLeft;
            state->sweeping = false;
        }
    }
    if (!sweepStarted) {
        for (std::size_t index = 0; index < jobs.size(); ++index) state->ready.push_back(index);
    }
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
    if (threads.size() == (sweepStarted ? 1u : 0u) && !jobs.empty()) {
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
    // Workers that are still running may add rows: they get a copy.
    std::vector<TerminalOutcome> outcomes = allEnded ? std::move(state->outcomes) : state->outcomes;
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
