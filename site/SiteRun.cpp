#include "SiteRun.h"

SiteRun::SiteRun(SiteRunPlan plan, std::unique_ptr<fleet::ReportWriter> report,
                 std::unique_ptr<fleet::ArrivalCheck> arrivals, QObject* parent)
    : QObject(parent), plan_(std::move(plan)), report_(std::move(report)), arrivals_(std::move(arrivals))
{
}

SiteRun::~SiteRun()
{
    stopNow();
    if (worker_.joinable()) worker_.join();
}

void SiteRun::start()
{
    worker_ = std::thread([this] { work(); });
}

void SiteRun::cancel()
{
    cancel_ = true;
}

void SiteRun::stopNow()
{
    cancel_ = true;
    stopNow_ = true;
}

// The order of callbacksetup-cli apply, so that both write the same report.
void SiteRun::work()
{
    const auto ended = [this](const fleet::TerminalOutcome& outcome, std::size_t) {
        report_->append(outcome.rows);
        post(outcome);
    };
    std::vector<fleet::TerminalOutcome> outcomes =
        fleet::sendToSite(plan_.jobs, plan_.fields, plan_.send, {cancel_, stopNow_}, ended);
    // What never reached `finished`: terminals stopped or never started.
    for (const fleet::TerminalOutcome& outcome : outcomes) {
        if (!outcome.ended) report_->append(outcome.rows);
    }
    // Stopped at once: no arrival rows, as the command line's second Ctrl+C.
    if (!stopNow_.load()) checkArrivals(outcomes);

    std::vector<fleet::ReportRow> rows = plan_.carried;
    for (const fleet::TerminalOutcome& outcome : outcomes) rows.insert(rows.end(), outcome.rows.begin(), outcome.rows.end());
    const bool written = report_->close(rows, plan_.terminals);

    QMetaObject::invokeMethod(
        this,
        [this, outcomes = std::move(outcomes), written] {
            deliverFinished();
            emit finished(outcomes, written);
        },
        Qt::QueuedConnection);
}

void SiteRun::checkArrivals(std::vector<fleet::TerminalOutcome>& outcomes)
{
    if (!arrivals_) return;
    std::size_t awaited = 0;
    for (const fleet::TerminalOutcome& outcome : outcomes) awaited += fleet::heartbeatAccepted(outcome) ? 1 : 0;
    if (awaited > 0 && !cancel_.load()) {
        QMetaObject::invokeMethod(this, [this, awaited] { emit waitingForCallbacks(awaited); }, Qt::QueuedConnection);
        arrivals_->wait(outcomes, plan_.verifyWithin, cancel_);
    }
    arrivals_->stop();
    for (fleet::TerminalOutcome& outcome : outcomes) {
        fleet::ReportRow row = fleet::arrivalRow(outcome, arrivals_->table().find(outcome.terminal.ip),
                                                 plan_.verifyWithin, cancel_.load());
        if (row.time.empty()) row.time = fleet::localTimeNow();
        report_->append({row});
        outcome.rows.push_back(std::move(row));
    }
}

void SiteRun::post(fleet::TerminalOutcome outcome)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(outcome));
    if (pending_.size() > 1) return;  // an event is on its way already
    QMetaObject::invokeMethod(this, [this] { deliverFinished(); }, Qt::QueuedConnection);
}

void SiteRun::deliverFinished()
{
    std::vector<fleet::TerminalOutcome> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
    }
    for (const fleet::TerminalOutcome& outcome : taken) emit terminalFinished(outcome);
}
