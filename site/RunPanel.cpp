#include "RunPanel.h"
#include "NamedControls.h"

#include "ReportLocation.h"
#include "SettingsPanel.h"
#include "SiteDialogs.h"
#include "SiteRun.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "fleet/ArrivalCheck.h"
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

// "192.168.1.20 (一号门)", as a box names a terminal.
QString terminalText(const fleet::Terminal& terminal)
{
    QString text = fromUtf8(text::escapeText(terminal.ip, 100));
    if (!terminal.name.empty()) text += QStringLiteral(" (%1)").arg(fromUtf8(text::escapeText(terminal.name, 100)));
    return text;
}

const fleet::SettingName& heartbeatSetting()
{
    return *fleet::findSetting("heartbeat");
}

bool contains(const fleet::SettingList& settings, const fleet::SettingName& setting)
{
    return std::find(settings.begin(), settings.end(), &setting) != settings.end();
}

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

    layout->addWidget(parallelCaption);
    layout->addWidget(parallelSpin_);
    layout->addSpacing(16);
    layout->addWidget(verifyCheck_);
    layout->addWidget(verifySecondsSpin_);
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
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressLabel_ = new QLabel(row);
    progressLabel_->setObjectName("progressLabel");
    progressLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    for (QPushButton* b : {startButton_, stopButton_, retryButton_, exportButton_}) layout->addWidget(b);
    layout->addWidget(progressBar_, 1);
    layout->addWidget(progressLabel_, 2);

    connect(startButton_, &QPushButton::clicked, this, &RunPanel::start);
    connect(stopButton_, &QPushButton::clicked, this, &RunPanel::stop);
    connect(retryButton_, &QPushButton::clicked, this, &RunPanel::retry);
    connect(exportButton_, &QPushButton::clicked, this, &RunPanel::exportReport);
    return row;
}

bool RunPanel::listReady()
{
    TerminalListModel& model = *list_.model();
    if (model.rowCount() == 0) {
        dialogs_.warn(this, QStringLiteral("列表中没有终端，请先导入、粘贴或添加地址。"));
        return false;
    }
    if (model.hasInvalidCells()) {
        dialogs_.warn(this, QStringLiteral("列表中有无效或重复的地址（已标红），请先改正。"));
        return false;
    }
    if (settings_.chosenSettings().empty()) {
        dialogs_.warn(this, QStringLiteral("没有勾选要发送的设置。"));
        return false;
    }
    return true;
}

bool RunPanel::passwordsReady(const std::vector<fleet::TerminalJob>& jobs, const fleet::FieldMap& fields)
{
    const std::optional<fleet::MissingPassword> missing =
        fleet::findMissingPassword(jobs, fields, settings_.unopenedPasswords(), false);
    if (!missing) return true;
    using Why = fleet::MissingPassword::Why;
    const QString who = terminalText(missing->job->terminal);
    const QString what =
        missing->which == fleet::MissingPassword::Which::New ? QStringLiteral("新密码") : QStringLiteral("密码");
    switch (missing->why) {
    case Why::Unopened:
        dialogs_.warn(this, QStringLiteral("配置中保存的%1无法打开（由其他用户或在其他计算机上保存），终端 %2 需要它。请重新输入%1。")
                                .arg(what, who));
        break;
    case Why::EmptyInConfig:
        dialogs_.warn(this, QStringLiteral("终端 %1 需要%2，但%2为空。").arg(who, what));
        break;
    case Why::EmptyInList:
        dialogs_.warn(this, QStringLiteral("终端 %1 在列表中的密码为空。").arg(who));
        break;
    }
    return false;
}

void RunPanel::start()
{
    if (isRunning() || !listReady()) return;
    const fleet::SettingList chosen = settings_.chosenSettings();
    std::vector<fleet::TerminalJob> jobs;
    for (const fleet::Terminal& terminal : list_.model()->terminals()) jobs.push_back({terminal, chosen, false});
    begin(std::move(jobs), {});
}

// The last report's rows that are not ok, with the list and settings as they
// are now; the new report holds the whole site again.
void RunPanel::retry()
{
    if (isRunning() || !listReady()) return;
    // Without a run of its own yet: an earlier report, the window's or the command line's.
    const QString path = !lastReport_.isEmpty()
                             ? lastReport_
                             : dialogs_.openFile(this, QStringLiteral("选择要重试的报告"),
                                                 QStringLiteral("报告 (*.csv *.partial);;所有文件 (*)"));
    if (path.isEmpty()) return;
    const fleet::ReportParse report = fleet::readReportFile(path.toStdString());
    if (report.error) {
        dialogs_.warn(this, QStringLiteral("无法读取报告 %1：%2")
                                .arg(QFileInfo(path).fileName(), fromUtf8(report.error->message)));
        return;
    }
    const fleet::SettingList chosen = settings_.chosenSettings();
    // A setting whose value changed since the report: sent to every terminal
    // again, or not at all, never to some.
    const std::vector<fleet::ChangedValue> changes = fleet::changedValues(report.rows, chosen, settings_.fields());
    fleet::SettingList resend;
    for (const fleet::ChangedValue& change : changes) {
        const QString question =
            QStringLiteral("%1已改变：现为 %2，上次报告中有 %3 台终端成功设置为 %4。\n"
                           "重试时向所有终端重新发送%1吗？（选“否”则不重试）")
                .arg(fromUtf8(change.setting->command().label), fromUtf8(change.now))
                .arg(change.terminals)
                .arg(fromUtf8(change.reported.front()));
        if (dialogs_.ask(this, question, false) != SiteDialogs::Choice::Yes) return;
        resend.push_back(change.setting);
    }
    fleet::RetryPlan plan = fleet::planRetry(report.rows, list_.model()->terminals(),
                                             {chosen, chosen, verifyCheck_->isChecked(), resend});
    if (plan.anotherSite) {
        dialogs_.warn(this, QStringLiteral("上次报告中的终端都不在列表中。"));
        return;
    }
    if (plan.jobs.empty()) {
        dialogs_.inform(this, QStringLiteral("没有需要重试的终端：上次的各项都已成功。"));
        return;
    }
    begin(std::move(plan.jobs), std::move(plan.carried));
}

void RunPanel::begin(std::vector<fleet::TerminalJob> jobs, std::vector<fleet::ReportRow> carried)
{
    SiteRunPlan plan;
    plan.fields = settings_.fields();
    if (!passwordsReady(jobs, plan.fields)) return;

    // Listening starts before anything is sent, so that no first heartbeat is missed.
    std::unique_ptr<fleet::ArrivalCheck> arrivals;
    if (verifyCheck_->isChecked()) {
        if (!contains(settings_.chosenSettings(), heartbeatSetting())) {
            dialogs_.warn(this, QStringLiteral("核对回调到达需要勾选%1。")
                                    .arg(fromUtf8(heartbeatSetting().command().label)));
            return;
        }
        fleet::ArrivalCheck::Start started = fleet::ArrivalCheck::start(plan.fields.text(heartbeatSetting().valueControl));
        if (!started.check) {
            dialogs_.warn(this, QStringLiteral("无法核对回调到达：") + fromUtf8(started.errorText));
            return;
        }
        arrivals = std::move(started.check);
        plan.verifyWithin = std::chrono::seconds(verifySecondsSpin_->value());
    }

    if (reportsFolder_.isEmpty() || !QDir().mkpath(reportsFolder_)) {
        dialogs_.warn(this, QStringLiteral("没有可以写入报告的文件夹。"));
        return;
    }
    const QString reportPath = newReportPath(reportsFolder_, QDateTime::currentDateTime());
    std::unique_ptr<fleet::ReportWriter> report = fleet::ReportWriter::open(reportPath.toStdString(), carried);
    if (!report) {
        dialogs_.warn(this, QStringLiteral("无法写入报告 %1").arg(reportPath));
        return;
    }

    TerminalListModel& model = *list_.model();
    model.resetResults();
    carriedByIp_.clear();
    for (const fleet::ReportRow& row : carried) carriedByIp_[row.ip].push_back(row);
    // Terminals sent nothing again show their carried rows now; the others
    // wait, and show them with the new ones once they end.
    std::set<std::string> sentAgain;
    for (const fleet::TerminalJob& job : jobs) sentAgain.insert(job.terminal.ip);
    for (const auto& [ip, rows] : carriedByIp_) {
        if (!sentAgain.count(ip)) model.applyOutcome({fleet::Terminal{ip, {}, {}, 0}, rows, true});
    }
    awaitingArrival_.clear();
    if (arrivals) {
        for (const fleet::TerminalJob& job : jobs) awaitingArrival_.insert(job.terminal.ip);
    }

    total_ = jobs.size();
    done_ = ok_ = 0;
    waitingForCallbacks_ = false;
    plan.jobs = std::move(jobs);
    plan.carried = std::move(carried);
    plan.terminals = model.terminals();
    plan.send = {parallelSpin_->value(), fleet::kDefaultDeadline, fleet::Language::Chinese};
    run_ = std::make_unique<SiteRun>(std::move(plan), std::move(report), std::move(arrivals));
    connect(run_.get(), &SiteRun::terminalStarted, this, [this](const std::string& ip) { list_.model()->markRunning(ip); });
    connect(run_.get(), &SiteRun::terminalFinished, this, &RunPanel::terminalFinished);
    connect(run_.get(), &SiteRun::waitingForCallbacks, this, [this] { waitingForCallbacks_ = true; updateProgress(); });
    connect(run_.get(), &SiteRun::finished, this, &RunPanel::runFinished);

    progressBar_->setRange(0, static_cast<int>(std::max<std::size_t>(total_, 1)));
    progressBar_->setValue(0);
    elapsed_.start();
    setRunning(true);
    updateProgress();
    run_->start();
    progressTimer_->start();
}

// A terminal's rows in the list: what a retry carried over and what it sent
// now. True when the terminal took everything.
bool RunPanel::showOutcome(const fleet::TerminalOutcome& outcome)
{
    fleet::TerminalOutcome shown = outcome;
    const auto carried = carriedByIp_.find(outcome.terminal.ip);
    if (carried != carriedByIp_.end()) {
        shown.rows.insert(shown.rows.begin(), carried->second.begin(), carried->second.end());
        shown.rows = fleet::inSiteOrder(std::move(shown.rows), {outcome.terminal});
    }
    list_.model()->applyOutcome(shown);
    return fleet::terminalState(shown.rows) == fleet::RowResult::Ok;
}

void RunPanel::terminalFinished(const fleet::TerminalOutcome& outcome)
{
    if (showOutcome(outcome)) ++ok_;
    ++done_;
    progressBar_->setValue(static_cast<int>(done_));
}

void RunPanel::runFinished(const std::vector<fleet::TerminalOutcome>& outcomes, bool reportWritten)
{
    pollArrivals();
    progressTimer_->stop();
    const bool stopped = run_->isCancelled();
    lastReport_ = QString::fromStdString(run_->reportPath());
    // This runs inside the run's own signal: it goes once the signal is done.
    run_.release()->deleteLater();

    // Counted again: the arrival rows and a stop change what ended well.
    // Still running for the list, so that its count is shown once, after.
    ok_ = static_cast<std::size_t>(std::count_if(outcomes.begin(), outcomes.end(),
                                                 [this](const fleet::TerminalOutcome& o) { return showOutcome(o); }));
    setRunning(false);
    showProgress(stopped ? QStringLiteral(" · 已停止") : QString());
    if (!reportWritten) dialogs_.warn(this, QStringLiteral("无法写入报告 %1").arg(lastReport_));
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
        showProgress(QStringLiteral(" · 正在停止（再按停止立即停止）"));
    else
        showProgress(waitingForCallbacks_ ? QStringLiteral(" · 等待回调") : QString());
}

// "已完成 120 / 254 · 成功 118 · 失败 2 · 用时 3.4 s", then what the run is doing.
void RunPanel::showProgress(const QString& state)
{
    const QString text = QStringLiteral("已完成 %1 / %2 · 成功 %3 · 失败 %4 · 用时 %5 s")
                             .arg(done_)
                             .arg(total_)
                             .arg(ok_)
                             .arg(done_ - ok_)
                             .arg(elapsed_.elapsed() / 1000.0, 0, 'f', 1) +
                         state;
    progressLabel_->setText(text);
    progressLabel_->setAccessibleName(text);
}

void RunPanel::exportReport()
{
    if (lastReport_.isEmpty() || isRunning()) return;
    // The picker asks before an existing file is replaced.
    const QString target = dialogs_.saveFile(this, QStringLiteral("导出报告"), QFileInfo(lastReport_).fileName(),
                                             QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (target.isEmpty()) return;
    const std::optional<std::string> bytes = text::readFileBytes(text::pathFromUtf8(lastReport_.toStdString()));
    if (!bytes) {
        dialogs_.warn(this, QStringLiteral("无法读取报告 %1").arg(lastReport_));
        return;
    }
    if (!text::replaceFileAtomically(text::pathFromUtf8(target.toStdString()), *bytes))
        dialogs_.warn(this, QStringLiteral("无法写入 %1").arg(target));
}

void RunPanel::setRunning(bool running)
{
    list_.setRunning(running);
    settings_.setRunning(running);
    for (QWidget* control : std::initializer_list<QWidget*>{parallelSpin_, verifyCheck_, startButton_})
        control->setEnabled(!running);
    verifySecondsSpin_->setEnabled(!running && verifyCheck_->isChecked());
    stopButton_->setEnabled(running);
    retryButton_->setEnabled(!running);
    exportButton_->setEnabled(!running && !lastReport_.isEmpty());
    emit runningChanged(running);
}
