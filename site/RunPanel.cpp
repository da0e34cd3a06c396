#include "RunPanel.h"
#include "NamedControls.h"

#include "HandoverExport.h"
#include "ReportLocation.h"
#include "RunRefusalText.h"
#include "SettingsPanel.h"
#include "SiteDialogs.h"
#include "SiteRun.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "fleet/ArrivalCheck.h"
#include "fleet/ListAdditions.h"
#include "fleet/ReportWriter.h"
#include "fleet/RunSummary.h"
#include "fleet/SettingNames.h"
#include "fleet/SiteSend.h"
#include "listener/LocalTime.h"
#include "text/AtomicFile.h"
#include "text/ConsoleText.h"
#include "text/FileBytes.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

constexpr int kDefaultVerifySeconds = 60;
constexpr int kMaxVerifySeconds = 3600;
constexpr int kProgressIntervalMs = 200;

}  // namespace

RunPanel::RunPanel(TerminalListPanel& list, SettingsPanel& settings, SiteDialogs& dialogs, QString reportsFolder,
                   QWidget* parent)
    : QGroupBox(QStringLiteral("发送"), parent),
      list_(list),
      settings_(settings),
      dialogs_(dialogs),
      reportsFolder_(std::move(reportsFolder)),
      progressTimer_(new QTimer(this))
{
    setObjectName("runBox");
    setAccessibleName(title());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createOptionsRow());
    layout->addWidget(createButtonRow());
    // Placed above the list by the window.
    stopBanner_ = new QLabel(this);
    stopBanner_->setObjectName("rolloutStopLabel");
    stopBanner_->setWordWrap(true);
    stopBanner_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stopBanner_->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    stopBanner_->hide();
    TerminalListModel* model = list_.model();
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &RunPanel::followListSize);
    connect(model, &QAbstractItemModel::modelReset, this, &RunPanel::followListSize);
    followListSize();
    connect(&list_, &TerminalListPanel::listReplaced, this, &RunPanel::forgetLastRun);
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        pollArrivals();
        updateProgress();
    });
    setRunning(false);
}

RunPanel::~RunPanel() = default;

QWidget* RunPanel::createOptionsRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* parallelCaption = new QLabel(QStringLiteral("并发"), row);
    parallelSpin_ = named(new QSpinBox(row), "parallelSpin", QStringLiteral("并发"));
    parallelSpin_->setRange(1, fleet::kMaxParallel);
    parallelSpin_->setValue(fleet::kDefaultParallel);
    parallelSpin_->setToolTip(QStringLiteral("同时发送的终端数"));
    parallelCaption->setBuddy(parallelSpin_);

    verifyCheck_ = named(new QCheckBox(QStringLiteral("核对回调到达"), row), "verifyCheck", QStringLiteral("核对回调到达"));
    verifyCheck_->setToolTip(QStringLiteral("在心跳回调地址的端口上接收回调，等待每台终端的第一个回调"));
    verifySecondsSpin_ = named(new QSpinBox(row), "verifySecondsSpin", QStringLiteral("等待秒数"));
    verifySecondsSpin_->setRange(1, kMaxVerifySeconds);
    verifySecondsSpin_->setValue(kDefaultVerifySeconds);
    verifySecondsSpin_->setSuffix(QStringLiteral(" 秒"));
    verifySecondsSpin_->setEnabled(false);
    connect(verifyCheck_, &QCheckBox::toggled, verifySecondsSpin_, &QWidget::setEnabled);

    canaryCheck_ = named(new QCheckBox(QStringLiteral("先试一台"), row), "canaryCheck", QStringLiteral("先试一台"));
    canaryCheck_->setToolTip(QStringLiteral(
        "先向列表中第一台能连上的终端发送全部设置（核对回调时还要等到它的回调），成功后才发其余终端；"
        "列表中有“canary”列时先试该列为 1 或“是”的终端。列表超过 10 台终端时默认勾选；重试时只有手动勾选才先试"));
    connect(canaryCheck_, &QCheckBox::clicked, this, [this](bool checked) {
        canaryAsked_ = checked;
        emit rolloutChoiceChanged();
    });
    haltCheck_ = named(new QCheckBox(QStringLiteral("失败超过"), row), "haltCheck", QStringLiteral("失败超过百分比时停止"));
    haltPercentSpin_ = named(new QSpinBox(row), "haltPercentSpin", QStringLiteral("停止的失败百分比"));
    haltPercentSpin_->setRange(0, 100);
    haltPercentSpin_->setValue(30);
    haltPercentSpin_->setSuffix(QStringLiteral(" %"));
    haltPercentSpin_->setEnabled(false);
    auto* haltCaption = new QLabel(QStringLiteral("时停止"), row);
    const QString haltTip = QStringLiteral("已结束的终端达到 20 台后，其中未成功的超过此比例就不再开始新的终端，"
                                           "其余记为未发送（关机、连不上的终端不计）");
    for (QWidget* part : std::initializer_list<QWidget*>{haltCheck_, haltPercentSpin_, haltCaption})
        part->setToolTip(haltTip);
    connect(haltCheck_, &QCheckBox::toggled, haltPercentSpin_, &QWidget::setEnabled);
    connect(haltCheck_, &QCheckBox::clicked, this, &RunPanel::rolloutChoiceChanged);
    connect(haltPercentSpin_, &QSpinBox::valueChanged, this, &RunPanel::rolloutChoiceChanged);

    layout->addWidget(parallelCaption);
    layout->addWidget(parallelSpin_);
    layout->addSpacing(16);
    layout->addWidget(verifyCheck_);
    layout->addWidget(verifySecondsSpin_);
    layout->addSpacing(16);
    layout->addWidget(canaryCheck_);
    layout->addSpacing(16);
    layout->addWidget(haltCheck_);
    layout->addWidget(haltPercentSpin_);
    layout->addWidget(haltCaption);
    layout->addStretch(1);
    return row;
}

QWidget* RunPanel::createButtonRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    startButton_ = namedButton("startButton", QStringLiteral("开始"));
    startButton_->setShortcut(Qt::Key_F5);
    stopButton_ = namedButton("stopButton", QStringLiteral("停止"));
    stopButton_->setShortcut(Qt::Key_Escape);
    stopButton_->setToolTip(QStringLiteral("运行中的终端发送完后停止；再按一次立即停止"));
    retryButton_ = namedButton("retryButton", QStringLiteral("重试未成功"));
    exportButton_ = namedButton("exportButton", QStringLiteral("导出报告…"));
    progressBar_ = named(new QProgressBar(row), "progressBar", QStringLiteral("进度"));
    progressLabel_ = new QLabel(row);
    progressLabel_->setObjectName("progressLabel");
    progressLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long progress line takes a second line rather than widening the window.
    progressLabel_->setWordWrap(true);

    for (QPushButton* b : {startButton_, stopButton_, retryButton_, exportButton_}) layout->addWidget(b);
    layout->addWidget(progressBar_, 1);
    layout->addWidget(progressLabel_, 2);
    clearProgress();

    connect(startButton_, &QPushButton::clicked, this, &RunPanel::start);
    connect(stopButton_, &QPushButton::clicked, this, &RunPanel::stop);
    connect(retryButton_, &QPushButton::clicked, this, &RunPanel::retry);
    connect(exportButton_, &QPushButton::clicked, this, &RunPanel::exportReport);
    return row;
}

// The arrival check listens on IP literals only: a host name would be looked
// up here, on the window's thread, where a slow name server freezes the
// window and the lookup cannot be stopped. Terminals are given this
// computer's IP address in the heartbeat URL anyway.
fleet::RunInput RunPanel::runInput() const
{
    fleet::RunInput input;
    input.terminals = list_.model()->terminals();
    input.chosen = input.retryable = settings_.chosenSettings();
    input.fields = settings_.fields();
    input.unopenedPasswords = settings_.unopenedPasswords();
    if (verifyCheck_->isChecked())
        input.arrival = fleet::ArrivalRequest{input.fields.text(fleet::findSetting("heartbeat")->valueControl), false};
    return input;
}

bool RunPanel::refused(const std::optional<fleet::RunRefusal>& refusal)
{
    if (refusal) dialogs_.warn(this, runRefusalText(*refusal));
    return refusal.has_value();
}

void RunPanel::start()
{
    if (isRunning()) return;
    fleet::RunCheck check = fleet::checkRun(runInput());
    if (refused(check.refusal)) return;
    begin(std::move(*check.plan));
}

// The last report's rows that are not ok, with the list and settings as they
// are now; the new report holds the whole site again.
void RunPanel::retry()
{
    if (isRunning()) return;
    fleet::RunInput input = runInput();
    // The list first: no report is asked for while it cannot run.
    if (refused(fleet::checkList(input.terminals, input.chosen))) return;
    // Without a run of its own yet: an earlier report, the window's or the command line's.
    const QString path = !lastReport_.isEmpty()
                             ? lastReport_
                             : dialogs_.openFile(this, QStringLiteral("选择要重试的报告"),
                                                 QStringLiteral("报告 (*.csv *.partial);;所有文件 (*)"),
                                                 QDir(reportsFolder_).exists() ? reportsFolder_ : QString());
    if (path.isEmpty()) return;
    fleet::ReportParse report = fleet::readReportFile(path.toStdString());
    if (report.error) {
        dialogs_.warn(this, QStringLiteral("无法读取报告 %1：%2")
                                .arg(QFileInfo(path).fileName(), fromUtf8(fleet::inputErrorText(*report.error))));
        return;
    }
    input.retryRows = std::move(report.rows);
    input.retryReportPath = path.toStdString();
    // A setting whose value changed since the report: sent to every terminal
    // again, or not at all, never to some.
    for (const fleet::ChangedValue& change : fleet::changedValues(*input.retryRows, input.chosen, input.fields)) {
        const QString question =
            QStringLiteral("%1已改变：现为 %2，上次报告中有 %3 台终端成功设置为 %4。\n"
                           "重试时向所有终端重新发送%1吗？（选“否”则不重试）")
                .arg(fromUtf8(change.setting->command().label), fromUtf8(change.now))
                .arg(change.terminals)
                .arg(fromUtf8(change.reported.front()));
        if (dialogs_.ask(this, question, false) != SiteDialogs::Choice::Yes) return;
        input.resendToEvery.push_back(change.setting);
    }
    fleet::RunCheck check = fleet::checkRun(input);
    if (refused(check.refusal)) return;
    if (check.plan->jobs.empty()) {
        dialogs_.inform(this, QStringLiteral("没有需要重试的终端：上次的各项都已成功。"));
        return;
    }
    begin(std::move(*check.plan));
}

RolloutChoice RunPanel::rolloutChoice() const
{
    return {canaryAsked_, haltCheck_->isChecked(), haltPercentSpin_->value()};
}

void RunPanel::setRolloutChoice(const RolloutChoice& choice)
{
    canaryAsked_ = choice.canary;
    haltCheck_->setChecked(choice.haltOn);
    haltPercentSpin_->setValue(choice.haltPercent);
    followListSize();
}

// Until the user sets 先试一台, it is ticked for a list of more than 10 terminals.
void RunPanel::followListSize()
{
    if (list_.model()->rowCount() == 0) forgetLastRun();
    if (canaryAsked_) {
        canaryCheck_->setChecked(*canaryAsked_);
        return;
    }
    canaryCheck_->setChecked(static_cast<std::size_t>(list_.model()->rowCount()) > fleet::kCanaryListAbove);
}

// The last run belongs to the list it ran on: once that list is replaced
// or emptied, its progress, its stop and its report (for 导出报告… and
// 重试未成功) are no longer shown or offered.
void RunPanel::forgetLastRun()
{
    if (isRunning()) return;
    lastReport_.clear();
    rolloutStopped_ = false;
    stopBanner_->hide();
    stopBanner_->clear();
    clearProgress();
    exportButton_->setEnabled(false);
}

void RunPanel::clearProgress()
{
    // No figures before the first run.
    progressBar_->setFormat(QString());
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressLabel_->clear();
    progressLabel_->setAccessibleName(QStringLiteral("进度"));
}

// Ticked by the user, 先试一台 also holds for a retry; left as the list's
// size sets it, a retry has no canary.
fleet::RolloutRule RunPanel::rolloutRule(const fleet::RunPlan& plan) const
{
    fleet::RolloutRule rule;
    const std::optional<std::size_t> asked =
        canaryAsked_ ? std::optional<std::size_t>(*canaryAsked_ ? 1 : 0) : std::nullopt;
    rule.canary = fleet::chooseCanary(asked, plan.terminals.size(), plan.retry.has_value(),
                                      fleet::markedCanaries(plan.terminals, list_.columns()));
    if (haltCheck_->isChecked()) rule.haltAtPercent = haltPercentSpin_->value();
    return rule;
}

bool RunPanel::passwordChangeConfirmed(const fleet::RunPlan& plan)
{
    const fleet::SettingName* password = fleet::findSetting("password");
    const auto changing = std::count_if(plan.jobs.begin(), plan.jobs.end(), [&](const fleet::TerminalJob& job) {
        return std::find(job.settings.begin(), job.settings.end(), password) != job.settings.end();
    });
    if (changing <= 1) return true;
    return dialogs_.ask(this, QStringLiteral("将修改 %1 台终端的密码，确定继续？").arg(changing), false) ==
           SiteDialogs::Choice::Yes;
}

void RunPanel::showRolloutStop(const fleet::RolloutStop& stop)
{
    rolloutStopped_ = true;
    canaryRunning_ = false;
    const QString text = fromUtf8(fleet::rolloutStopText(stop, fleet::Language::Chinese));
    stopBanner_->setText(text);
    stopBanner_->setAccessibleName(text);
    stopBanner_->show();
    updateProgress();
}

void RunPanel::begin(fleet::RunPlan checked)
{
    if (!passwordChangeConfirmed(checked)) return;
    // The new report holds the carried rows too, all of it in Chinese.
    fleet::renderMessages(checked.carried, fleet::Language::Chinese);
    const QString reportPath =
        reportsFolder_.isEmpty() ? QString() : newReportPath(reportsFolder_, QDateTime::currentDateTime());
    // Listening starts before anything is sent, so that no first heartbeat is missed.
    fleet::RunStart start = fleet::startRun(checked, {reportPath.toStdString(), false, true});
    if (refused(start.refusal)) return;
    const bool checksArrivals = start.started->arrivals != nullptr;

    TerminalListModel& model = *list_.model();
    model.resetResults();
    carriedByIp_.clear();
    for (const fleet::ReportRow& row : checked.carried) carriedByIp_[row.ip].push_back(row);
    // Terminals sent nothing again show their carried rows now; the others
    // wait, and show them with the new ones once they end.
    std::set<std::string> sentAgain;
    for (const fleet::TerminalJob& job : checked.jobs) sentAgain.insert(job.terminal.ip);
    for (const auto& [ip, rows] : carriedByIp_) {
        if (!sentAgain.count(ip)) model.applyOutcome({fleet::Terminal{ip, {}, {}, 0}, rows, true});
    }
    // Callbacks are shown as they come for the terminals that get an arrival
    // row now, not for those whose earlier row a retry carries.
    awaitingArrival_.clear();
    if (checksArrivals) {
        for (const std::string& ip : sentAgain) {
            const auto carried = carriedByIp_.find(ip);
            const bool arrivalCarried =
                carried != carriedByIp_.end() &&
                std::any_of(carried->second.begin(), carried->second.end(),
                            [](const fleet::ReportRow& row) { return row.setting == fleet::kArrivalSetting; });
            if (!arrivalCarried) awaitingArrival_.insert(ip);
        }
    }

    waitingForCallbacks_ = false;
    parallelNote_.clear();
    SiteRunPlan plan;
    plan.rollout = rolloutRule(checked);
    plan.jobs = std::move(checked.jobs);
    plan.carried = std::move(checked.carried);
    plan.terminals = std::move(checked.terminals);
    plan.fields = std::move(checked.fields);
    plan.send = {parallelSpin_->value(), fleet::kDefaultDeadline, fleet::Language::Chinese};
    canaryRunning_ = rolloutStopped_ = false;
    stopBanner_->hide();
    stopBanner_->clear();
    if (checksArrivals) plan.verifyWithin = std::chrono::seconds(verifySecondsSpin_->value());
    run_ = std::make_unique<SiteRun>(std::move(plan), std::move(start.started->report),
                                     std::move(start.started->arrivals));
    connect(run_.get(), &SiteRun::terminalStarted, this, [this](const std::string& ip) { list_.model()->markRunning(ip); });
    connect(run_.get(), &SiteRun::terminalFinished, this, &RunPanel::terminalFinished);
    connect(run_.get(), &SiteRun::waitingForCallbacks, this, [this] { waitingForCallbacks_ = true; updateProgress(); });
    connect(run_.get(), &SiteRun::finished, this, &RunPanel::runFinished);
    connect(run_.get(), &SiteRun::phaseChanged, this, [this](fleet::RolloutPhase phase) {
        canaryRunning_ = phase == fleet::RolloutPhase::Canary;
        updateProgress();
    });
    connect(run_.get(), &SiteRun::rolloutStopped, this, &RunPanel::showRolloutStop);
    connect(run_.get(), &SiteRun::parallelLowered, this, [this](int asked, int given, qulonglong limit) {
        parallelNote_ = QStringLiteral(" · 并发已从 %1 降为 %2：本机最多同时打开 %3 个文件和连接（可提高 ulimit -n）")
                            .arg(asked)
                            .arg(given)
                            .arg(limit);
        updateProgress();
    });

    elapsed_.start();
    setRunning(true);
    updateProgress();
    run_->start();
    progressTimer_->start();
}

// A terminal's rows in the list: what a retry carried over and what it sent now.
void RunPanel::showOutcome(const fleet::TerminalOutcome& outcome)
{
    fleet::TerminalOutcome shown = outcome;
    const auto carried = carriedByIp_.find(outcome.terminal.ip);
    if (carried != carriedByIp_.end()) {
        shown.rows.insert(shown.rows.begin(), carried->second.begin(), carried->second.end());
        shown.rows = fleet::inSiteOrder(std::move(shown.rows), {outcome.terminal});
    }
    list_.model()->applyOutcome(shown);
}

// The progress line follows on the next tick of its timer: set for each of
// thousands of terminals, its text and bar would be laid out and drawn as
// often, and the window would fall behind the run.
void RunPanel::terminalFinished(const fleet::TerminalOutcome& outcome)
{
    showOutcome(outcome);
}

void RunPanel::runFinished(const std::vector<fleet::TerminalOutcome>& outcomes, const fleet::ReportClosing& report)
{
    pollArrivals();
    progressTimer_->stop();
    const bool stopped = run_->isCancelled() || report.partialError || rolloutStopped_;
    canaryRunning_ = false;
    const QString reportPath = QString::fromStdString(run_->reportPath());
    const QString partialPath = QString::fromStdString(run_->partialReportPath());
    // Without the report, a retry goes on from what was written as the run went.
    lastReport_ = report.written ? reportPath : partialPath;
    // This runs inside the run's own signal: it goes once the signal is done.
    run_.release()->deleteLater();

    // Shown again with the arrival rows, and the rows a stop added.
    for (const fleet::TerminalOutcome& outcome : outcomes) showOutcome(outcome);
    setRunning(false);
    showProgress(stopped ? QStringLiteral(" · 已停止") : QString());
    const QString problem = reportProblemText(report, reportPath, partialPath);
    if (!problem.isEmpty()) dialogs_.warn(this, problem);
    emit runEnded();
}

void RunPanel::stop()
{
    if (!run_) return;
    if (run_->isCancelled())
        run_->stopNow();
    else
        run_->cancel();
    updateProgress();
}

void RunPanel::stopAndWait()
{
    if (!run_) return;
    // The destructor stops at once and waits for the report to be closed.
    lastReport_ = QString::fromStdString(run_->reportPath());
    run_.reset();
    progressTimer_->stop();
    setRunning(false);
}

void RunPanel::pollArrivals()
{
    if (!run_ || !run_->arrivals() || awaitingArrival_.empty()) return;
    const listener::CallbackTable& table = run_->arrivals()->table();
    for (auto it = awaitingArrival_.begin(); it != awaitingArrival_.end();) {
        const std::optional<listener::SenderRecord> record = table.find(*it);
        if (!record || !record->first) {
            ++it;
            continue;
        }
        // "HH:MM:SS /path": the seconds are enough beside the report's milliseconds.
        const QString arrival = fromUtf8(listener::formatLocalTime(*record->first).substr(0, 8) + " " +
                                         text::escapeText(record->firstPath, 200));
        list_.model()->setArrival(*it, arrival);
        it = awaitingArrival_.erase(it);
    }
}

void RunPanel::updateProgress()
{
    if (!run_) return;
    if (run_->isCancelled())
        showProgress(QStringLiteral(" · 正在停止（再按停止立即停止）") + parallelNote_);
    else if (rolloutStopped_)
        showProgress(QStringLiteral(" · 正在停止（原因见列表上方）") + parallelNote_);
    else if (canaryRunning_)
        showProgress(QStringLiteral(" · 试发中：先向一台终端发送，成功后再发其余") + parallelNote_);
    else
        showProgress((waitingForCallbacks_ ? QStringLiteral(" · 等待回调") : QString()) + parallelNote_);
}

// "已完成 120 / 254 · 成功 110 · 拒绝 3 · 未确认 2 · 失败 5 · 跳过 0 · 发送中 10 · 用时 3.4 s",
// then what the run is doing. Counted from the list's states, as its count
// line is: a terminal is done once it has a state other than skipped, a
// retry's carried terminals from the start.
void RunPanel::showProgress(const QString& state)
{
    const TerminalListModel& model = *list_.model();
    const TerminalListModel::StateCounts counts = model.stateCounts();
    using State = TerminalListModel::State;
    const std::size_t total = static_cast<std::size_t>(model.rowCount());
    // A skipped terminal was sent nothing: after a failed canary the bar
    // shows the one terminal tried, not the whole list.
    const std::size_t done = total - counts[static_cast<std::size_t>(State::Waiting)] -
                             counts[static_cast<std::size_t>(State::Running)] -
                             counts[static_cast<std::size_t>(State::Skipped)];
    // The bar says what the text says: terminals done of all.
    progressBar_->setFormat(QStringLiteral("%v / %m"));
    progressBar_->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
    progressBar_->setValue(static_cast<int>(done));
    const QString text = QStringLiteral("已完成 %1 / %2 · %3 · 用时 %4 s")
                             .arg(done)
                             .arg(total)
                             .arg(TerminalListModel::statesText(counts))
                             .arg(elapsed_.elapsed() / 1000.0, 0, 'f', 1) +
                         state;
    progressLabel_->setText(text);
    progressLabel_->setAccessibleName(text);
}

void RunPanel::exportReport()
{
    if (lastReport_.isEmpty() || isRunning()) return;
    // The picker asks before an existing file is replaced.
    const QString suggested = dialogs_.lastFolder().isEmpty()
                                  ? QFileInfo(lastReport_).fileName()
                                  : QDir(dialogs_.lastFolder()).filePath(QFileInfo(lastReport_).fileName());
    const QString target =
        dialogs_.remember(dialogs_.saveFile(this, QStringLiteral("导出报告"), suggested, exportFilter()));
    if (target.isEmpty()) return;
    // The handover page is headed by the site's name: the list's file name.
    const QString title = QFileInfo(list_.listPath().isEmpty() ? lastReport_ : list_.listPath()).completeBaseName();
    // Qt lays out and prints a site of thousands of terminals in tens of seconds, on this thread.
    const bool slow = exportFormatOf(target) == ExportFormat::Pdf;
    if (slow) {
        emit statusMessage(QStringLiteral("正在生成 PDF（终端越多用时越长，几千台终端约需一分钟）…"));
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const ExportedReport exported = exportedReport(lastReport_, target, title);
    if (slow) QGuiApplication::restoreOverrideCursor();
    if (!exported.bytes) {
        dialogs_.warn(this, exported.error);
        return;
    }
    if (!text::replaceFileAtomically(text::pathFromUtf8(target.toStdString()), *exported.bytes)) {
        dialogs_.warn(this, QStringLiteral("无法写入 %1，请检查文件夹是否可写、文件是否被其他程序打开").arg(target));
        return;
    }
    emit statusMessage(QStringLiteral("报告已导出到 %1").arg(QDir::toNativeSeparators(target)));
}

void RunPanel::setRunning(bool running)
{
    list_.setRunning(running);
    settings_.setRunning(running);
    for (QWidget* control :
         std::initializer_list<QWidget*>{parallelSpin_, verifyCheck_, startButton_, canaryCheck_, haltCheck_})
        control->setEnabled(!running);
    verifySecondsSpin_->setEnabled(!running && verifyCheck_->isChecked());
    haltPercentSpin_->setEnabled(!running && haltCheck_->isChecked());
    stopButton_->setEnabled(running);
    retryButton_->setEnabled(!running);
    exportButton_->setEnabled(!running && !lastReport_.isEmpty());
    emit runningChanged(running);
}
