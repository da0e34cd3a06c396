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

void SiteRun::work()
{
    fleet::BatchRunHooks hooks;
    hooks.started = [this](const fleet::Terminal& terminal) { postStarted(terminal.ip); };
    hooks.finished = [this](const fleet::TerminalOutcome& outcome, std::size_t) { post(outcome); };
    hooks.waitingForCallbacks = [this](std::size_t awaited) {
        QMetaObject::invokeMethod(this, [this, awaited] { emit waitingForCallbacks(awaited); }, Qt::QueuedConnection);
    };
    const fleet::BatchRun run{plan_.jobs,     plan_.fields,       plan_.send,     *report_,
                              arrivals_.get(), plan_.verifyWithin, &plan_.carried};
    std::vector<fleet::TerminalOutcome> outcomes = fleet::runBatch(run, {cancel_, stopNow_}, hooks);

    // The window shows every outcome's rows once the run ends: the report gets a copy.
    std::vector<fleet::TerminalOutcome> copies = outcomes;
    const bool written = report_->close(fleet::takeAllRows(plan_.carried, copies), plan_.terminals);

    QMetaObject::invokeMethod(
        this,
        [this, outcomes = std::move(outcomes), written] {
            deliverPending();
            emit finished(outcomes, written);
        },
        Qt::QueuedConnection);
}

void SiteRun::postStarted(std::string ip)
{
    std::lock_guard lock(mutex_);
    pendingStarts_.push_back(std::move(ip));
    postDelivery();
}

void SiteRun::post(fleet::TerminalOutcome outcome)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(outcome));
    postDelivery();
}

void SiteRun::postDelivery()
{
    if (deliveryPosted_) return;  // an event is on its way already
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { deliverPending(); }, Qt::QueuedConnection);
}

// A terminal's start always comes in the same delivery as its end, or an earlier one.
void SiteRun::deliverPending()
{
    std::vector<std::string> starts;
    std::vector<fleet::TerminalOutcome> taken;
    {
        std::lock_guard lock(mutex_);
        starts.swap(pendingStarts_);
        taken.swap(pending_);
        deliveryPosted_ = false;
    }
    for (const std::string& ip : starts) emit terminalStarted(ip);
    for (const fleet::TerminalOutcome& outcome : taken) emit terminalFinished(outcome);
}
