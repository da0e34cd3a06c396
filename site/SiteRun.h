#pragma once
// One run of the batch window on a worker thread: the sending through fleet,
// the growing report, and the arrival check. The window hears of it through
// signals on its own thread and never waits on the worker: a window closed
// during a run hides and goes once `finished` has come.

#include "fleet/ArrivalCheck.h"
#include "fleet/BatchRun.h"
#include "fleet/FleetRunner.h"
#include "fleet/ReportWriter.h"
#include "fleet/Rollout.h"
#include "fleet/SiteSend.h"
#include "fleet/TerminalRun.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct SiteRunPlan {
    std::vector<fleet::TerminalJob> jobs;
    // Rows of an earlier report a retry keeps as they are.
    std::vector<fleet::ReportRow> carried;
    // The list, whose order the finished report takes.
    std::vector<fleet::Terminal> terminals;
    fleet::FieldMap fields;
    fleet::SendSettings send;
    // How long to wait for callbacks once everything is sent (with an arrival check).
    std::chrono::seconds verifyWithin{0};
    // Canaries first, and when to halt.
    fleet::RolloutRule rollout;
};

// What the window tells when the report was not written as it should be,
// or an empty text when it was: where the report stands and what to check.
QString reportProblemText(const fleet::ReportClosing& closing, const QString& reportPath, const QString& partialPath);

class SiteRun : public QObject {
    Q_OBJECT
public:
    // `report` is open; `arrivals`, when given, listens already.
    SiteRun(SiteRunPlan plan, std::unique_ptr<fleet::ReportWriter> report,
            std::unique_ptr<fleet::ArrivalCheck> arrivals, QObject* parent = nullptr);
    // Stops at once and waits for the worker, which then only closes the
    // report (at once after `finished`).
    ~SiteRun() override;

    void start();
    // No further terminal starts; the running ones finish, and no callback is awaited.
    void cancel();
    // Returns at once: what was not finished is reported as skipped.
    void stopNow();
    bool isCancelled() const { return cancel_.load(); }

    const SiteRunPlan& plan() const { return plan_; }
    const std::string& reportPath() const { return report_->path(); }
    std::string partialReportPath() const { return report_->partialPath(); }
    // Thread-safe; null without an arrival check.
    const fleet::ArrivalCheck* arrivals() const { return arrivals_.get(); }

signals:
    // On the window's thread: a terminal's requests begin.
    void terminalStarted(const std::string& ip);
    // On the window's thread, in the order the terminals ended.
    void terminalFinished(const fleet::TerminalOutcome& outcome);
    // Before anything is sent: `given` terminals run at once, not `asked`, for
    // this computer's limit of `limit` open files and connections.
    void parallelLowered(int asked, int given, qulonglong limit);
    // The canaries run, then the rest goes.
    void phaseChanged(fleet::RolloutPhase phase);
    // The rest is not sent: a canary was not ok, or the run halted.
    void rolloutStopped(const fleet::RolloutStop& stop);
    // Everything is sent; callbacks are awaited from `awaited` terminals.
    void waitingForCallbacks(std::size_t awaited);
    // Every job's outcome (with its arrival row), and what became of the report.
    void finished(const std::vector<fleet::TerminalOutcome>& outcomes, const fleet::ReportClosing& report);

private:
    void work();
    void postStarted(std::string ip);
    void post(fleet::TerminalOutcome outcome);
    void postDelivery();  // with mutex_ held
    void deliverPending();

    const SiteRunPlan plan_;
    const std::unique_ptr<fleet::ReportWriter> report_;
    const std::unique_ptr<fleet::ArrivalCheck> arrivals_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> stopNow_{false};

    // Starts and outcomes the worker handed over and the window has not taken
    // yet; one posted event takes all of them, however many come at once.
    std::mutex mutex_;
    std::vector<std::string> pendingStarts_;
    std::vector<fleet::TerminalOutcome> pending_;
    bool deliveryPosted_ = false;

    std::thread worker_;
};
