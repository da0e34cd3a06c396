#include "ScanDialog.h"
#include "NamedControls.h"

#include "discovery/HostAnswer.h"
#include "discovery/ScanRequest.h"
#include "discovery/ScanWording.h"

#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using discovery::Wording;

const char* const kAllowPublicText = "允许扫描公网地址";
const char* const kStartText = "开始扫描";
const char* const kStopText = "停止";
constexpr int kIpColumn = 0;
constexpr int kFoundColumn = 1;
constexpr int kAddressRole = Qt::UserRole;

discovery::ScanOptions windowScanOptions()
{
    discovery::ScanOptions options;
    options.connectTimeout = discovery::kWindowConnectTimeout;
    return options;
}

// The refusal, and how to get past it where the dialog offers a way.
QString refusalShown(const discovery::ScanPlan& plan)
{
    QString text = fromUtf8(discovery::refusalText(plan.refusal, Wording::Chinese));
    if (plan.problem == discovery::RangeProblem::Public)
        text += QStringLiteral("；勾选“%1”后可扫描").arg(QString::fromUtf8(kAllowPublicText));
    return text;
}

// The plan line, and for an empty field the subnets it covers, as the
// command line prints them before scanning.
QString planShown(const discovery::ScanPlan& plan, const discovery::ScanOptions& options)
{
    QStringList lines;
    if (plan.problem == discovery::RangeProblem::None) lines << fromUtf8(discovery::planLine(plan, options, Wording::Chinese));
    if (plan.fromAdapters && !plan.ranges.empty()) {
        lines << fromUtf8(discovery::adapterSubnetsHeading(Wording::Chinese));
        for (const discovery::AddressRange& range : plan.ranges) lines << QStringLiteral("  ") + fromUtf8(range.label);
    }
    for (const std::string& label : plan.publicSubnetsLeftOut) {
        lines << fromUtf8(discovery::publicSubnetLeftOutText(label, Wording::Chinese)) +
                     QStringLiteral("（写入地址段并勾选“%1”后可扫描）").arg(QString::fromUtf8(kAllowPublicText));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

ScanDialog::ScanDialog(QWidget* parent, AdapterLister listAdapters)
    : QDialog(parent), adapters_(listAdapters ? listAdapters() : std::vector<discovery::LocalAdapter>{}),
      options_(windowScanOptions())
{
    setObjectName(QStringLiteral("scanDialog"));
    setWindowTitle(QStringLiteral("扫描网段"));
    buildLayout();
    refreshPlan();
    resize(640, 520);
}

ScanDialog::~ScanDialog()
{
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void ScanDialog::buildLayout()
{
    const QString rangeLabelText = QStringLiteral("地址段（每行一个或用逗号分隔；留空则扫描本机网卡的网段）：");
    auto* rangeLabel = named(new QLabel(rangeLabelText), "rangeLabel", rangeLabelText);
    rangeEdit_ = named(new QPlainTextEdit, "rangeEdit", rangeLabelText);
    rangeEdit_->setPlaceholderText(QStringLiteral("192.168.1.0/24\n192.168.1.20-60\n192.168.1.21"));
    rangeEdit_->setTabChangesFocus(true);
    rangeEdit_->setFixedHeight(rangeEdit_->fontMetrics().lineSpacing() * 4 + 12);
    rangeLabel->setBuddy(rangeEdit_);
    connect(rangeEdit_, &QPlainTextEdit::textChanged, this, &ScanDialog::refreshPlan);

    const QString allowPublicText = QString::fromUtf8(kAllowPublicText);
    allowPublicCheck_ = named(new QCheckBox(allowPublicText), "allowPublicCheck", allowPublicText);
    connect(allowPublicCheck_, &QCheckBox::toggled, this, &ScanDialog::refreshPlan);

    scanStatusLabel_ = named(new QLabel, "scanStatusLabel", {});
    scanStatusLabel_->setWordWrap(true);
    scanStatusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    scanProgress_ = named(new QProgressBar, "scanProgress", QStringLiteral("扫描进度"));
    scanProgress_->setRange(0, 1);
    scanProgress_->setValue(0);
    startScanButton_ = namedButton("startScanButton", QString::fromUtf8(kStartText));
    connect(startScanButton_, &QPushButton::clicked, this, &ScanDialog::startOrStop);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(scanProgress_, 1);
    scanRow->addWidget(startScanButton_);

    const QString tableText = QStringLiteral("找到的主机");
    foundTable_ = named(new QTableWidget(0, 2), "foundTable", tableText);
    foundTable_->setHorizontalHeaderLabels({QStringLiteral("IP"), QStringLiteral("应答")});
    foundTable_->horizontalHeader()->setStretchLastSection(true);
    foundTable_->verticalHeader()->setVisible(false);
    foundTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    foundTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    foundTable_->setColumnWidth(kIpColumn, foundTable_->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 48);
    connect(foundTable_, &QTableWidget::itemChanged, this, &ScanDialog::updateControls);

    addFoundButton_ = namedButton("addFoundButton", QStringLiteral("添加所选"));
    addFoundButton_->setDefault(true);
    connect(addFoundButton_, &QPushButton::clicked, this, &ScanDialog::addChosen);
    closeButton_ = namedButton("closeButton", QStringLiteral("关闭"));
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(addFoundButton_);
    buttonRow->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rangeLabel);
    layout->addWidget(rangeEdit_);
    layout->addWidget(allowPublicCheck_);
    layout->addWidget(scanStatusLabel_);
    layout->addLayout(scanRow);
    layout->addWidget(foundTable_, 1);
    layout->addLayout(buttonRow);
}

void ScanDialog::setScanOptions(const discovery::ScanOptions& options)
{
    options_ = options;
    refreshPlan();
}

std::vector<fleet::Terminal> ScanDialog::chosenTerminals() const
{
    std::vector<fleet::Terminal> chosen;
    for (int row = 0; row < foundTable_->rowCount(); ++row) {
        const QTableWidgetItem* ip = foundTable_->item(row, kIpColumn);
        if (ip->checkState() != Qt::Checked) continue;
        fleet::Terminal terminal;
        terminal.ip = discovery::ipv4Text(ip->data(kAddressRole).toUInt());
        chosen.push_back(std::move(terminal));
    }
    return chosen;
}

void ScanDialog::addChosen()
{
    if (!add_ || add_(chosenTerminals())) accept();
}

void ScanDialog::done(int result)
{
    stopAndWait();
    QDialog::done(result);
}

// The plan is shown as the ranges are typed, so the count and the subnets
// of an empty field are known before anything is scanned.
void ScanDialog::refreshPlan()
{
    if (scanning_) return;
    const std::string typed = rangeEdit_->toPlainText().toStdString();
    plan_ = discovery::planRequestedScan(discovery::splitRangeList(typed), allowPublicCheck_->isChecked(), adapters_);
    planText_ = planShown(plan_, options_);
    if (plan_.problem != discovery::RangeProblem::None) {
        const QString refusal = refusalShown(plan_);
        setStatus(planText_.isEmpty() ? refusal : refusal + QLatin1Char('\n') + planText_, true);
    } else {
        setStatus(planText_);
    }
    updateControls();
}

void ScanDialog::startOrStop()
{
    if (!scanning_) return startScan();
    // The worker sees the flag at its next tick and posts its end.
    cancel_ = true;
    stopping_ = true;
    updateControls();
}

void ScanDialog::startScan()
{
    refreshPlan();
    if (plan_.problem != discovery::RangeProblem::None || plan_.addresses.empty()) return;
    foundTable_->setRowCount(0);
    scanProgress_->setRange(0, static_cast<int>(plan_.addresses.size()));
    scanProgress_->setValue(0);
    cancel_ = false;
    scanning_ = true;
    started_ = std::chrono::steady_clock::now();
    updateControls();

    const int number = ++scanNumber_;
    worker_ = std::thread([this, number, addresses = plan_.addresses, options = options_] {
        discovery::ScanCallbacks callbacks;
        callbacks.progress = [this, number](const discovery::ScanProgress& progress) {
            QMetaObject::invokeMethod(
                this, [this, number, progress] { if (number == scanNumber_) showProgress(progress); },
                Qt::QueuedConnection);
        };
        callbacks.probed = [this, number](const discovery::Probe& probe) {
            if (probe.outcome != discovery::ProbeOutcome::Opened) return;
            const QString found = fromUtf8(discovery::describeAnswer(probe.answer, Wording::Chinese));
            QMetaObject::invokeMethod(
                this, [this, number, address = probe.address, found] { if (number == scanNumber_) addHost(address, found); },
                Qt::QueuedConnection);
        };
        const discovery::ScanResult result = discovery::scanPorts(addresses, options, cancel_, callbacks);
        QMetaObject::invokeMethod(
            this, [this, number, result] { if (number == scanNumber_) scanEnded(result); }, Qt::QueuedConnection);
    });
}

// Closing waits for the worker: it lets go within a tenth of a second.
void ScanDialog::stopAndWait()
{
    if (!worker_.joinable()) return;
    cancel_ = true;
    worker_.join();
    // What the stopped scan had still posted is dropped.
    ++scanNumber_;
    if (scanning_) {
        scanning_ = false;
        stopping_ = false;
        setStatus(planText_ + QStringLiteral("\n已停止"));
        updateControls();
        emit scanFinished();
    }
}

void ScanDialog::showProgress(const discovery::ScanProgress& progress)
{
    scanProgress_->setValue(static_cast<int>(progress.done));
    setStatus(planText_ + QLatin1Char('\n') +
              fromUtf8(discovery::progressLine(progress, secondsSinceStart(), Wording::Chinese)));
}

// Rows stay in address order, as the command line lists them.
void ScanDialog::addHost(discovery::Ipv4 address, const QString& found)
{
    int row = 0;
    for (int end = foundTable_->rowCount(); row < end;) {
        const int middle = (row + end) / 2;
        if (foundTable_->item(middle, kIpColumn)->data(kAddressRole).toUInt() < address)
            row = middle + 1;
        else
            end = middle;
    }
    auto* ip = new QTableWidgetItem(fromUtf8(discovery::ipv4Text(address)));
    ip->setData(kAddressRole, address);
    ip->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // A host the list holds already is shown, not added again.
    const bool listed = listed_.count(discovery::ipv4Text(address)) > 0;
    ip->setCheckState(listed ? Qt::Unchecked : Qt::Checked);
    auto* answer = new QTableWidgetItem(listed ? QStringLiteral("（已在列表中）") + found : found);
    if (listed) {
        ip->setForeground(QColor(Qt::gray));
        answer->setForeground(QColor(Qt::gray));
    }
    answer->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    answer->setToolTip(found);
    const QSignalBlocker quiet(foundTable_);
    foundTable_->insertRow(row);
    foundTable_->setItem(row, kIpColumn, ip);
    foundTable_->setItem(row, kFoundColumn, answer);
    updateControls();
}

void ScanDialog::scanEnded(const discovery::ScanResult& result)
{
    if (worker_.joinable()) worker_.join();
    scanning_ = false;
    stopping_ = false;
    scanProgress_->setValue(static_cast<int>(result.done));
    QString ending;
    if (result.cancelled) {
        ending = QStringLiteral("已停止：已扫描 %1 / %2 个地址，找到 %3 台")
                     .arg(result.done)
                     .arg(plan_.addresses.size())
                     .arg(result.found.size());
    } else {
        ending = fromUtf8(discovery::summaryLine(result.found.size(), result.done, options_.port, secondsSinceStart(),
                                                 Wording::Chinese));
    }
    setStatus(planText_ + QLatin1Char('\n') + ending);
    updateControls();
    emit scanFinished();
}

void ScanDialog::updateControls()
{
    const QString startText = QString::fromUtf8(scanning_ ? kStopText : kStartText);
    startScanButton_->setText(startText);
    startScanButton_->setAccessibleName(startText);
    startScanButton_->setEnabled(scanning_ ? !stopping_
                                           : plan_.problem == discovery::RangeProblem::None && !plan_.addresses.empty());
    rangeEdit_->setReadOnly(scanning_);
    allowPublicCheck_->setEnabled(!scanning_);
    bool anyChecked = false;
    for (int row = 0; row < foundTable_->rowCount() && !anyChecked; ++row)
        anyChecked = foundTable_->item(row, kIpColumn)->checkState() == Qt::Checked;
    addFoundButton_->setEnabled(anyChecked);
}

void ScanDialog::setStatus(const QString& text, bool refused)
{
    scanStatusLabel_->setText(text);
    scanStatusLabel_->setAccessibleName(text);
    // A plan that cannot start reads as a refusal.
    scanStatusLabel_->setStyleSheet(refused ? QStringLiteral("color: #b00020;") : QString());
}

double ScanDialog::secondsSinceStart() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}
