#include "fleet/FleetRunner.h"

#include "device/DeviceAddress.h"
#include "device/LocalShortage.h"
#include "fleet/DescriptorBudget.h"
#include "discovery/PortScan.h"

#include <boost/asio/ip/address_v4.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace fleet {

namespace {

// Everything the worker threads touch. They share its ownership with the
// caller, so a caller that stops at once can leave them running.
//
// The caller's hooks run under hookMutex (started, finished) or rowMutex
// (rowDone), never under `mutex`, which every worker needs between two
// requests. Whoever needs more than one takes them in that order.
struct FleetState {
    FleetState(const std::vector<TerminalJob>& jobs, TerminalWork work, const FleetOptions& options,
               TerminalFinished finished, const FleetStop& callerStop)
        : jobs(jobs), work(std::move(work)), startedHook(options.started), rowHook(options.rowDone),
          finished(std::move(finished)), language(options.language), rollout(options.rollout),
          unreachable(jobs.size()),
          outcomes(jobs.size()),
          started(jobs.size(), false), callerStop(&callerStop)
    {
    }

    const std::vector<TerminalJob> jobs;
    const TerminalWork work;
    const TerminalStarted startedHook;
    const RowDone rowHook;
    const TerminalFinished finished;
    const Language language;
    Rollout* const rollout;  // used with mutex held, until abandoned
    std::atomic<bool> stop{false};
    // Set with `stop`, and when the rollout lets no further terminal start.
    std::atomic<bool> sweepStop{false};

    std::mutex hookMutex;
    std::mutex rowMutex;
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
        if (!abandoned && (callerStop->cancelled() || callerStop->stopNow.load())) stop = sweepStop = true;
    }

    // The job's connect is known; an unreachable one goes ahead of the rest
    // since it takes no time (with mutex held).
    void makeReady(std::size_t index, bool front = false)
    {
        if (front)
            ready.push_front(index);
        else
            ready.push_back(index);
        if (rollout) rollout->connectKnown(index, !unreachable[index].has_value());
    }

    // The next ready job the rollout lets start; nothing when it lets none
    // start any more (with mutex held).
    std::optional<std::size_t> admittedJob(bool& never)
    {
        rollout->poll();
        for (auto it = ready.begin(); it != ready.end(); ++it) {
            const Rollout::Admission admission = rollout->admit(*it);
            if (admission == Rollout::Admission::Never) break;
            if (admission == Rollout::Admission::Start) {
                const std::size_t index = *it;
                ready.erase(it);
                return index;
            }
        }
        never = rollout->phase() == RolloutPhase::Stopped;
        if (never) sweepStop = true;
        return std::nullopt;
    }

    // The next job to start, or nothing when no more will.
    std::optional<std::size_t> nextJob()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            followCaller();
            if (abandoned || stop.load()) return std::nullopt;
            if (rollout) {
                bool never = false;
                if (const std::optional<std::size_t> index = admittedJob(never)) return index;
                if (never) return std::nullopt;
            } else if (!ready.empty()) {
                const std::size_t index = ready.front();
                ready.pop_front();
                return index;
            }
            if (!sweeping && ready.empty()) return std::nullopt;
            // The caller's flags and the canaries' callbacks are not
            // signalled: look at them now and then.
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
            const std::lock_guard hooks(hookMutex);
            {
                const std::lock_guard lock(mutex);
                if (abandoned) return;
                job.unreachable = unreachable[index];
                outcomes[index].terminal = job.terminal;
                started[index] = true;
                ++running;
            }
            if (startedHook) startedHook(job.terminal);
        }
        const auto rowDone = [&](const ReportRow& row) {
            const std::lock_guard rowLock(rowMutex);
            {
                const std::lock_guard lock(mutex);
                followCaller();
                if (abandoned) return;
                outcomes[index].rows.push_back(row);
                ++outcomes[index].handedOver;
            }
            if (rowHook) rowHook(row);
        };
        std::vector<ReportRow> rows = work(job, stop, rowDone);

        const std::lock_guard hooks(hookMutex);
        std::unique_lock rowLock(rowMutex);
        std::vector<ReportRow> notHandedOver;
        std::size_t doneNow = 0;
        {
            const std::lock_guard lock(mutex);
            --running;
            changed.notify_all();
            if (abandoned) return;
            TerminalOutcome& outcome = outcomes[index];
            outcome.rows = std::move(rows);
            if (outcome.handedOver < outcome.rows.size())
                notHandedOver.assign(outcome.rows.begin() + static_cast<std::ptrdiff_t>(outcome.handedOver),
                                     outcome.rows.end());
            outcome.handedOver = outcome.rows.size();
            outcome.ended = true;
            doneNow = ++done;
            if (rollout) {
                rollout->ended(index, outcome.rows);
                if (rollout->phase() == RolloutPhase::Stopped) sweepStop = true;
                changed.notify_all();
            }
        }
        if (rowHook) {
            for (const ReportRow& row : notHandedOver) rowHook(row);
        }
        rowLock.unlock();
        // An ended outcome changes no more, and the caller takes it only
        // after abandoning the workers, which waits for hookMutex.
        if (finished) finished(outcomes[index], doneNow);
    }

    // Tries every IPv4 terminal's port, as many at once as the descriptors
    // left beside `workers` running terminals allow; each job becomes ready
    // as its connect ends, an unreachable one ahead of the rest since it
    // takes no time.
    void sweep(const ReachSweep& settings, const DescriptorRoom& room, std::size_t workers)
    {
        std::map<discovery::Ipv4, std::vector<std::size_t>> jobsAt;
        {
            const std::lock_guard lock(mutex);
            for (std::size_t index = 0; index < jobs.size(); ++index) {
                const device::DeviceAddressReading reading = device::readDeviceAddress(jobs[index].terminal.ip);
                if (reading.address && reading.address->kind == device::AddressKind::Ipv4) {
                    jobsAt[boost::asio::ip::make_address_v4(reading.address->canonical).to_uint()].push_back(index);
                } else {
                    makeReady(index);  // a name or IPv6: the request finds out
                }
            }
        }
        std::vector<discovery::Ipv4> addresses;
        for (const auto& entry : jobsAt) addresses.push_back(entry.first);

        discovery::ScanOptions options;
        options.port = settings.port;
        options.connectTimeout = settings.connectTimeout;
        options.parallel = std::min(settings.parallel, sweepConnects(addresses.size(), workers, room));
        options.askHttp = false;
        discovery::ScanCallbacks callbacks;
        callbacks.probed = [&](const discovery::Probe& probe) {
            if (probe.outcome == discovery::ProbeOutcome::Cancelled) return;
            const std::lock_guard lock(mutex);
            // A connect this computer could not make says nothing of the
            // terminal: its request finds out.
            const bool unknown = device::localShortage(probe.error).has_value();
            for (const std::size_t index : jobsAt[probe.address]) {
                if (probe.outcome == discovery::ProbeOutcome::Opened || unknown) {
                    makeReady(index);
                    continue;
                }
                const bool timedOut = probe.outcome == discovery::ProbeOutcome::TimedOut;
                unreachable[index] = ConnectFailure{device::connectFailure(probe.error, timedOut), probe.elapsed.count()};
                makeReady(index, true);
            }
            changed.notify_all();
        };
        std::vector<bool> swept(jobs.size(), false);
        const auto probed = callbacks.probed;
        callbacks.probed = [&](const discovery::Probe& probe) {
            probed(probe);
            if (probe.outcome != discovery::ProbeOutcome::Cancelled) {
                for (const std::size_t index : jobsAt[probe.address]) swept[index] = true;
            }
        };
        try {
            discovery::scanPorts(addresses, options, sweepStop, callbacks);
        } catch (const std::exception&) {
            // The sweep could not go on (no descriptor or memory left for
            // its event loop): the workers connect to the rest themselves.
            const std::lock_guard lock(mutex);
            for (const auto& entry : jobsAt) {
                for (const std::size_t index : entry.second) {
                    if (!swept[index]) makeReady(index);
                }
            }
        }

        const std::lock_guard lock(mutex);
        sweeping = false;
        changed.notify_all();
    }

    // Rows for what a job has not reported yet (with mutex held). In a job
    // that had started, the first of them may be on its way to the terminal:
    // it is failed, not skipped, since nobody knows whether it took.
    // A job the rollout never let start is skipped with its stop's cause.
    void completeWithSkipped(std::size_t index, Cause notStarted)
    {
        TerminalOutcome& outcome = outcomes[index];
        outcome.terminal = jobs[index].terminal;
        bool mayBeUnderWay = started[index];
        for (ReportRow row : skippedRows(jobs[index], started[index] ? Cause::Interrupted : notStarted, language)) {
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

namespace {

std::thread startThread(const FleetOptions& options, std::function<void()> body)
{
    return options.startThread ? options.startThread(std::move(body)) : std::thread(std::move(body));
}

// Starts the sweep's thread; false when the system would not start it (the
// workers then connect to every terminal themselves).
bool startSweep(const std::shared_ptr<FleetState>& state, const FleetOptions& options, std::size_t workers,
                std::vector<std::thread>& threads)
{
    // Measured before anything of the run is open, for the sweep's share.
    const DescriptorRoom room = descriptorRoom();
    {
        const std::lock_guard lock(state->mutex);
        state->sweeping = true;
        ++state->workersLeft;
    }
    try {
        threads.push_back(startThread(options, [state, sweep = *options.sweep, room, workers] {
            state->sweep(sweep, room, workers);
            const std::lock_guard lock(state->mutex);
            --state->workersLeft;
            state->changed.notify_all();
        }));
        return true;
    } catch (const std::system_error&) {
        const std::lock_guard lock(state->mutex);
        --state->workersLeft;
        state->sweeping = false;
        return false;
    }
}

// Starts up to `count` workers; returns how many the system started.
std::size_t startWorkers(const std::shared_ptr<FleetState>& state, const FleetOptions& options, std::size_t count,
                         std::vector<std::thread>& threads)
{
    std::size_t started = 0;
    for (; started < count; ++started) {
        {
            const std::lock_guard lock(state->mutex);
            ++state->workersLeft;
        }
        try {
            threads.push_back(startThread(options, [state] { state->runJobs(); }));
        } catch (const std::system_error&) {
            const std::lock_guard lock(state->mutex);
            --state->workersLeft;
            break;  // the system gives no more threads: fewer run at once
        }
    }
    return started;
}

// Not one worker could be started: the sweep is stopped and waited for, and
// every job is skipped, saying that this computer is short of threads.
std::vector<TerminalOutcome> endWithoutWorkers(FleetState& state, std::vector<std::thread>& threads)
{
    state.stop = state.sweepStop = true;
    state.changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    const std::string reason = device::localShortageMessage(device::Shortage::Threads);
    std::vector<TerminalOutcome> outcomes;
    outcomes.reserve(state.jobs.size());
    for (const TerminalJob& job : state.jobs) {
        std::vector<ReportRow> rows = skippedRows(job, Cause::LocalResources, state.language);
        for (ReportRow& row : rows) setCause(row, Cause::LocalResources, state.language, reason);
        outcomes.push_back({job.terminal, std::move(rows), false});
    }
    return outcomes;
}

}  // namespace

std::vector<TerminalOutcome> runFleet(const std::vector<TerminalJob>& jobs, const TerminalWork& work,
                                      const FleetOptions& options, const FleetStop& stop,
                                      const TerminalFinished& finished, const FleetTick& tick)
{
    const auto state = std::make_shared<FleetState>(jobs, work, options, finished, stop);
    const std::size_t threadCount =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(options.parallel, 1)), jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(threadCount + 1);
    // The first phase is told before anything runs, so that a canary that
    // ends at once is still seen going first.
    std::optional<RolloutPhase> phaseTold;
    if (options.rollout && options.phaseChanged) {
        phaseTold = options.rollout->phase();
        options.phaseChanged(*phaseTold);
    }
    const bool sweepStarted = options.sweep && !jobs.empty() && startSweep(state, options, threadCount, threads);
    if (!sweepStarted) {
        const std::lock_guard lock(state->mutex);
        for (std::size_t index = 0; index < jobs.size(); ++index) state->makeReady(index);
    }
    if (startWorkers(state, options, threadCount, threads) == 0 && !jobs.empty())
        return endWithoutWorkers(*state, threads);

    std::unique_lock lock(state->mutex);
    const auto tellPhase = [&] {
        if (!options.rollout || !options.phaseChanged) return;
        const RolloutPhase phase = options.rollout->phase();
        if (phaseTold == phase) return;
        phaseTold = phase;
        lock.unlock();
        options.phaseChanged(phase);
        lock.lock();
    };
    for (;;) {
        state->followCaller();
        tellPhase();
        if (state->workersLeft == 0 || stop.stopNow.load()) break;
        const std::size_t running = state->running;
        lock.unlock();
        if (tick) tick(running);
        lock.lock();
        state->changed.wait_for(lock, std::chrono::milliseconds(200));
    }

    // No hook runs from here on: wait for one under way.
    lock.unlock();
    std::unique_lock hooks(state->hookMutex);
    std::unique_lock rowHooks(state->rowMutex);
    lock.lock();
    tellPhase();
    const bool allEnded = state->workersLeft == 0;
    state->abandoned = true;
    const std::optional<RolloutStop>& rolloutStop = options.rollout ? options.rollout->stop() : std::nullopt;
    const Cause notStarted = rolloutStop ? rolloutStop->cause : Cause::Interrupted;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!state->outcomes[i].ended) state->completeWithSkipped(i, notStarted);
    }
    // Workers that are still running may add rows: they get a copy.
    std::vector<TerminalOutcome> outcomes = allEnded ? std::move(state->outcomes) : state->outcomes;
    lock.unlock();
    rowHooks.unlock();
    hooks.unlock();
    for (std::thread& thread : threads) {
        if (allEnded)
            thread.join();
        else
            thread.detach();
    }
    return outcomes;
}

}  // namespace fleet
