#pragma once
// The run box: how many terminals at once, the arrival check, Start, Stop,
// Retry and Export, and the progress. A run goes through SiteRun on a worker
// thread; rows of the list change as each terminal ends.

#include "fleet/Report.h"
#include "fleet/RunPlan.h"
#include "fleet/ReportWriter.h"
#include "fleet/Rollout.h"
#include "fleet/TerminalRun.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class SettingsPanel;
class SiteDialogs;
class SiteRun;
class TerminalListPanel;

// 先试一台 and 失败超过 N % 时停止 as the window keeps them.
struct RolloutChoice {
    std::optional<bool> canary;  // unset: ticked when the list holds more than 10 terminals
    bool haltOn = false;
    int haltPercent = 30;
};

class RunPanel : public QGroupBox {
    Q_OBJECT
public:
    // Reports go into `reportsFolder` (made when missing).
    RunPanel(TerminalListPanel& list, SettingsPanel& settings, SiteDialogs& dialogs, QString reportsFolder,
             QWidget* parent = nullptr);
    ~RunPanel() override;

    bool isRunning() const { return run_ != nullptr; }
    // The report of the last run, once it has ended.
    QString lastReportPath() const { return lastReport_; }

    // Stops at once and returns when the report is closed (the window is closing).
    void stopAndWait();

    RolloutChoice rolloutChoice() const;
    void setRolloutChoice(const RolloutChoice& choice);
    // Above the list: why the rest of the last run was not sent, hidden otherwise.
    QLabel* stopBanner() const { return stopBanner_; }

public slots:
    void start();
    // First press: the running terminals finish. Second press: stop now.
    void stop();
    void retry();
    void exportReport();

signals:
    void runningChanged(bool running);
    // After runningChanged(false) at a run's end, once the user has answered
    // what the end had to tell (a report that could not be written).
    void runEnded();
    // A confirmation for the status bar.
    void statusMessage(const QString& text);
    // The user changed 先试一台 or 失败超过 N % 时停止.
    void rolloutChoiceChanged();

private:
    QWidget* createOptionsRow();
    QWidget* createButtonRow();

    // What the window holds for fleet's checks before a run.
    fleet::RunInput runInput() const;
    // A box saying why, when there is a refusal.
    bool refused(const std::optional<fleet::RunRefusal>& refusal);
    void begin(fleet::RunPlan plan);
    // 将修改 N 台终端的密码，确定继续？ when more than one would get a new password.
    bool passwordChangeConfirmed(const fleet::RunPlan& plan);
    fleet::RolloutRule rolloutRule(const fleet::RunPlan& plan) const;
    void followListSize();
    void forgetLastRun();
    void clearProgress();
    void showRolloutStop(const fleet::RolloutStop& stop);

    void terminalFinished(const fleet::TerminalOutcome& outcome);
    void runFinished(const std::vector<fleet::TerminalOutcome>& outcomes, const fleet::ReportClosing& report);
    void showOutcome(const fleet::TerminalOutcome& outcome);
    void pollArrivals();
    void updateProgress();
    void showProgress(const QString& state);
    void setRunning(bool running);

    TerminalListPanel& list_;
    SettingsPanel& settings_;
    SiteDialogs& dialogs_;
    const QString reportsFolder_;

    QSpinBox* parallelSpin_ = nullptr;
    QCheckBox* verifyCheck_ = nullptr;
    QSpinBox* verifySecondsSpin_ = nullptr;
    QCheckBox* canaryCheck_ = nullptr;
    QCheckBox* haltCheck_ = nullptr;
    QSpinBox* haltPercentSpin_ = nullptr;
    QLabel* stopBanner_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QTimer* progressTimer_ = nullptr;

    std::unique_ptr<SiteRun> run_;
    // The rows a retry carries, by terminal: they complete its rows in the list.
    std::map<std::string, std::vector<fleet::ReportRow>> carriedByIp_;
    std::set<std::string> awaitingArrival_;
    QElapsedTimer elapsed_;
    bool waitingForCallbacks_ = false;
    bool canaryRunning_ = false;
    bool rolloutStopped_ = false;
    // 先试一台 as the user set it; unset, it follows the list's size.
    std::optional<bool> canaryAsked_;
    // Said for the whole run once fewer terminals run at once than asked.
    QString parallelNote_;
    QString lastReport_;
};
