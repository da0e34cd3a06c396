#include "SiteRun.h"

#include "text/AppendingFile.h"

#include <QDir>

namespace {

QString errorText(const std::error_code& error)
{
    if (text::isNoSpace(error)) return QStringLiteral("磁盘空间不足");
    if (!error) return QStringLiteral("原因不明");
    return QStringLiteral("系统提示：%1").arg(QString::fromLocal8Bit(error.message().c_str()));
}

}  // namespace

QString reportProblemText(const fleet::ReportClosing& closing, const QString& reportPathGiven,
                          const QString& partialPathGiven)
{
    // Paths are shown the way the system writes them, so they can be pasted into its file manager.
    const QString reportPath = QDir::toNativeSeparators(reportPathGiven);
    const QString partialPath = QDir::toNativeSeparators(partialPathGiven);
    QString text;
    if (closing.partialError) {
        text = QStringLiteral("运行中无法写入报告 %1（%2），之后没有再发送新的请求；出错时正在发送的设置可能已被终端接受，但报告中没有记录，重试时会再次发送。")
                   .arg(partialPath, errorText(*closing.partialError));
    }
    if (closing.written) {
        if (!text.isEmpty()) text += QStringLiteral("\n完整的报告已在结束时写入：%1").arg(reportPath);
        return text;
    }
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QStringLiteral("无法写入报告 %1（%2）。\n运行中记下的结果保存在 %3%4。\n"
                           "请检查该磁盘的剩余空间，或换一个可写的报告文件夹，然后按“重试未成功”发送其余的设置。")
                .arg(reportPath, errorText(closing.error), partialPath,
                     closing.partialError ? QStringLiteral("（到出错时为止）") : QString());
    return text;
}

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
    hooks.parallelLowered = [this](const fleet::ParallelFit& fit) {
        QMetaObject::invokeMethod(
            this, [this, fit] { emit parallelLowered(fit.asked, fit.parallel, fit.limit.value_or(0)); },
            Qt::QueuedConnection);
    };
    hooks.waitingForCallbacks = [this](std::size_t awaited) {
        QMetaObject::invokeMethod(this, [this, awaited] { emit waitingForCallbacks(awaited); }, Qt::QueuedConnection);
    };
    hooks.phaseChanged = [this](fleet::RolloutPhase phase) {
        QMetaObject::invokeMethod(this, [this, phase] { emit phaseChanged(phase); }, Qt::QueuedConnection);
    };
    hooks.rolloutStopped = [this](const fleet::RolloutStop& stop) {
        QMetaObject::invokeMethod(this, [this, stop] { emit rolloutStopped(stop); }, Qt::QueuedConnection);
    };
    const fleet::BatchRun run{plan_.jobs,      plan_.fields,       plan_.send,     *report_,
                              arrivals_.get(), plan_.verifyWithin, &plan_.carried, plan_.rollout};
    std::vector<fleet::TerminalOutcome> outcomes = fleet::runBatch(run, {cancel_, stopNow_}, hooks);

    // The window shows every outcome's rows once the run ends: the report is
    // written from them where they are.
    const fleet::ReportClosing closing = report_->close(plan_.carried, outcomes, plan_.terminals);

    QMetaObject::invokeMethod(
        this,
        [this, outcomes = std::move(outcomes), closing] {
            deliverPending();
            emit finished(outcomes, closing);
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
