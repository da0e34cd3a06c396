#pragma once
// 扫描网段…: finds the hosts that answer on the terminals' port in the ranges
// typed (or this computer's subnets), lists them as they are found, and hands
// the checked ones to the terminal list. The scan runs on a worker thread;
// Stop and closing cancel it within a tenth of a second.

#include "discovery/AddressRanges.h"
#include "discovery/LocalAdapters.h"
#include "discovery/PortScan.h"
#include "fleet/TerminalList.h"

#include <QDialog>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class ScanDialog : public QDialog {
    Q_OBJECT
public:
    using AdapterLister = std::function<std::vector<discovery::LocalAdapter>()>;

    // The adapters are listed once, here: they give the ranges of an empty
    // field and the addresses a scan leaves out.
    explicit ScanDialog(QWidget* parent = nullptr, AdapterLister listAdapters = discovery::localAdapters);
    ~ScanDialog() override;

    // Port 8090, a 2 s connect time-out and 256 at once unless set here.
    void setScanOptions(const discovery::ScanOptions& options);

    // Hosts at these addresses (canonical) are marked as listed and start unchecked.
    void setListedAddresses(std::set<std::string> listed) { listed_ = std::move(listed); }
    // 添加所选 hands the checked hosts to `add`; the dialog closes when it
    // took them and stays, with its ranges and hosts, when it refused.
    using AddHandler = std::function<bool(const std::vector<fleet::Terminal>&)>;
    void setAddHandler(AddHandler add) { add_ = std::move(add); }

    // The checked hosts by address: canonical IP, no name, no password.
    std::vector<fleet::Terminal> chosenTerminals() const;

    bool isScanning() const { return scanning_; }

    void done(int result) override;

signals:
    void scanFinished();

private:
    void buildLayout();
    void refreshPlan();
    void startOrStop();
    void startScan();
    void stopAndWait();
    void showProgress(const discovery::ScanProgress& progress);
    void addHost(discovery::Ipv4 address, const QString& found);
    void scanEnded(const discovery::ScanResult& result);
    void updateControls();
    void setStatus(const QString& text, bool refused = false);
    double secondsSinceStart() const;

    QPlainTextEdit* rangeEdit_ = nullptr;
    QCheckBox* allowPublicCheck_ = nullptr;
    QPushButton* startScanButton_ = nullptr;
    QProgressBar* scanProgress_ = nullptr;
    QLabel* scanStatusLabel_ = nullptr;
    QTableWidget* foundTable_ = nullptr;
    QPushButton* addFoundButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;

    void addChosen();

    std::set<std::string> listed_;
    AddHandler add_;
    std::vector<discovery::LocalAdapter> adapters_;
    discovery::ScanOptions options_;
    discovery::ScanPlan plan_;
    QString planText_;

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    // Events a stopped scan had posted carry an older number and are dropped.
    int scanNumber_ = 0;
    bool scanning_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point started_;
};
