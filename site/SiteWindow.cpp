#include "SiteWindow.h"

#include "DetailsPane.h"
#include "GuideLink.h"
#include "ReportLocation.h"
#include "RunPanel.h"
#include "ScanDialog.h"
#include "SettingsPanel.h"
#include "SiteDialogs.h"
#include "SiteFont.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "settings/SiteSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

#include <set>

namespace {
const char* const kWindowTitle = "回调地址批量设置工具";
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
// The settings' width beside the list, and the details' height below it,
// until the user moves the splitters.
constexpr int kSettingsWidth = 440;
constexpr int kDetailsHeight = 170;
constexpr int kStatusTimeoutMs = 10000;
const char* const kSettingsFoldedForRun = "发送期间设置不能修改，已收起以显示结果；按“显示设置”（Ctrl+T）可再显示";

SiteDialogs* systemDialogsUnless(SiteDialogs* given, std::unique_ptr<SiteDialogs>& own)
{
    if (given) return given;
    own = std::make_unique<QtSiteDialogs>();
    return own.get();
}

}  // namespace

SiteWindow::SiteWindow(std::string configPath, std::unique_ptr<settings::PasswordProtector> protector,
                       SiteDialogs* dialogs, QString reportsFolder, QWidget* parent)
    : QMainWindow(parent),
      configPath_(std::move(configPath)),
      dialogs_(*systemDialogsUnless(dialogs, ownDialogs_)),
      listPanel_(new TerminalListPanel(dialogs_)),
      settingsPanel_(new SettingsPanel(configPath_, std::move(protector), dialogs_)),
      runPanel_(nullptr),
      detailsPane_(new DetailsPane),
      settingsWidth_(kSettingsWidth),
      detailsHeight_(kDetailsHeight)
{
    setObjectName("CallbackSetupSite");
    setFont(siteFont(QApplication::font()));
    if (reportsFolder.isEmpty())
        reportsFolder = ::reportsFolder(QCoreApplication::applicationDirPath(), QString::fromStdString(configPath_));
    runPanel_ = new RunPanel(*listPanel_, *settingsPanel_, dialogs_, reportsFolder);

    settingsToggle_ = new QPushButton;
    settingsToggle_->setObjectName("settingsToggle");
    settingsToggle_->setCheckable(true);
    connect(settingsToggle_, &QPushButton::toggled, this, &SiteWindow::setSettingsShown);
    listPanel_->addButton(settingsToggle_);
    // Ctrl+T from anywhere in the window. Not the button's own shortcut: a
    // button's setText replaces it, and the toggle's text changes.
    auto* toggleSettings = new QAction(QStringLiteral("显示/隐藏设置"), this);
    toggleSettings->setObjectName("toggleSettingsAction");
    toggleSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    toggleSettings->setShortcutContext(Qt::WindowShortcut);
    connect(toggleSettings, &QAction::triggered, this, [this] { setSettingsShown(!settingsShown()); });
    addAction(toggleSettings);

    // The installers' guide, from anywhere in the window.
    auto* helpButton = new QPushButton(QStringLiteral("帮助"));
    helpButton->setObjectName("helpButton");
    helpButton->setAccessibleName(helpButton->text());
    helpButton->setToolTip(QStringLiteral("打开使用指南（F1）"));
    helpButton->setShortcut(QKeySequence::HelpContents);
    connect(helpButton, &QPushButton::clicked, this,
            [this] { openGuide(this, dialogs_, QCoreApplication::applicationDirPath()); });
    listPanel_->addButton(helpButton);

    // The list takes what the settings, the details and the run leave.
    sideSplitter_ = new QSplitter(Qt::Horizontal);
    sideSplitter_->setObjectName("sideSplitter");
    sideSplitter_->addWidget(listPanel_);
    sideSplitter_->addWidget(createSettingsSide());
    sideSplitter_->setStretchFactor(0, 1);
    sideSplitter_->setStretchFactor(1, 0);
    sideSplitter_->setCollapsible(0, false);
    connect(sideSplitter_, &QSplitter::splitterMoved, this, [this] {
        const int width = sideSplitter_->sizes().value(1);
        if (width > 0) settingsWidth_ = width;
        const QSignalBlocker quiet(settingsToggle_);
        settingsToggle_->setChecked(width > 0);
        settingsToggle_->setText(width > 0 ? QStringLiteral("隐藏设置") : QStringLiteral("显示设置"));
        settingsToggle_->setAccessibleName(settingsToggle_->text());
    });

    detailsSplitter_ = new QSplitter(Qt::Vertical);
    detailsSplitter_->setObjectName("detailsSplitter");
    detailsSplitter_->addWidget(sideSplitter_);
    detailsSplitter_->addWidget(detailsPane_);
    detailsSplitter_->setStretchFactor(0, 1);
    detailsSplitter_->setStretchFactor(1, 0);
    detailsSplitter_->setCollapsible(0, false);
    detailsPane_->hide();
    connect(detailsSplitter_, &QSplitter::splitterMoved, this, [this] {
        const int height = detailsSplitter_->sizes().value(1);
        if (height > 0) detailsHeight_ = height;
    });

    auto* central = new QWidget(this);
    central->setObjectName("centralWidget");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 2);
    layout->addWidget(listPanel_->buttonRow());
    layout->addWidget(runPanel_->stopBanner());
    layout->addWidget(detailsSplitter_, 1);
    layout->addWidget(runPanel_);
    setCentralWidget(central);
    statusBar()->setObjectName("statusBar");

    connect(listPanel_, &TerminalListPanel::listStateChanged, this, &SiteWindow::updateTitle);
    connect(listPanel_, &TerminalListPanel::terminalActivated, this, &SiteWindow::showDetails);
    followDetails();
    connect(runPanel_, &RunPanel::runningChanged, this, [this](bool running) {
        settingsToggle_->setEnabled(true);
        const QString folded = QString::fromUtf8(kSettingsFoldedForRun);
        // The settings cannot change during a run; the list needs the room for the results.
        if (running && settingsShown() && listPanel_->resultColumnIsNarrow()) {
            setSettingsShown(false);
            statusBar()->showMessage(folded, kStatusTimeoutMs);
        }
        // Said of the run; the run's end makes it untrue.
        if (!running && statusBar()->currentMessage() == folded) statusBar()->clearMessage();
        // A run started by the user ends a close nobody confirmed to the end.
        if (running) closing_ = Closing::None;
    });
    connect(runPanel_, &RunPanel::runEnded, this, &SiteWindow::runEnded);
    connect(listPanel_, &TerminalListPanel::scanRequested, this, &SiteWindow::scanForTerminals);
    const auto showStatus = [this](const QString& text) { statusBar()->showMessage(text, kStatusTimeoutMs); };
    connect(listPanel_, &TerminalListPanel::statusMessage, this, showStatus);
    connect(runPanel_, &RunPanel::statusMessage, this, showStatus);
    connect(settingsPanel_, &SettingsPanel::saved, this, [this, showStatus] {
        showStatus(QStringLiteral("设置已保存到 %1").arg(QDir::toNativeSeparators(settingsPanel_->configPath())));
        updateSettingsSource();
    });
    connect(settingsPanel_, &SettingsPanel::changed, this, &SiteWindow::updateSettingsSource);

    resize(kDefaultWidth, kDefaultHeight);
    sideSplitter_->setSizes({kDefaultWidth - kSettingsWidth, kSettingsWidth});
    setSettingsShown(true);
    restoreSiteSettings();
    // Another list file is kept at once, so that a crash still reopens it.
    connect(listPanel_, &TerminalListPanel::listStateChanged, this, [this] {
        if (listPanel_->listPath() != savedListPath_) saveSiteSettings();
    });
    connect(runPanel_, &RunPanel::rolloutChoiceChanged, this, &SiteWindow::saveSiteSettings);
    updateSettingsSource();
    updateTitle();
}

SiteWindow::SiteWindow(SiteDialogs* dialogs, QWidget* parent)
    : SiteWindow(settings::configPath(), settings::makePlatformProtector(), dialogs, {}, parent)
{
}

SiteWindow::~SiteWindow() = default;

QWidget* SiteWindow::createSettingsSide()
{
    auto* side = new QWidget;
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    settingsSource_ = new QLabel;
    settingsSource_->setObjectName("settingsSourceLabel");
    settingsSource_->setWordWrap(true);
    settingsSource_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(settingsSource_);
    layout->addWidget(settingsPanel_);
    layout->addStretch(1);
    settingsSide_ = new QScrollArea;
    settingsSide_->setObjectName("settingsSide");
    settingsSide_->setAccessibleName(QStringLiteral("要发送的设置"));
    settingsSide_->setWidgetResizable(true);
    settingsSide_->setFrameShape(QFrame::NoFrame);
    settingsSide_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settingsSide_->setWidget(side);
    return settingsSide_;
}

// Where the values come from, and on a first start that nothing is sent until a URL is typed.
void SiteWindow::updateSettingsSource()
{
    const QString path = QDir::toNativeSeparators(settingsPanel_->configPath());
    const QString text =
        QFileInfo::exists(settingsPanel_->configPath())
            ? QStringLiteral("设置读自 %1").arg(path)
            : QStringLiteral("还没有配置文件（%1）。各项为空，都未勾选：填写回调地址后即可勾选，"
                             "点“保存到配置”即创建该文件。")
                  .arg(path);
    settingsSource_->setText(text);
    settingsSource_->setAccessibleName(text);
}

void SiteWindow::setSettingsShown(bool shown)
{
    {
        const QSignalBlocker quiet(settingsToggle_);
        settingsToggle_->setChecked(shown);
    }
    settingsToggle_->setText(shown ? QStringLiteral("隐藏设置") : QStringLiteral("显示设置"));
    settingsToggle_->setAccessibleName(settingsToggle_->text());
    settingsToggle_->setToolTip(settingsToggle_->text() + QStringLiteral("（Ctrl+T）"));
    const int total = sideSplitter_->width() > 0 ? sideSplitter_->width() : width();
    if (shown) {
        settingsSide_->show();
        sideSplitter_->setSizes({std::max(total - settingsWidth_, 1), settingsWidth_});
    } else {
        const int current = sideSplitter_->sizes().value(1);
        if (current > 0) settingsWidth_ = current;
        sideSplitter_->setSizes({total, 0});
    }
}

bool SiteWindow::settingsShown() const
{
    return sideSplitter_->sizes().value(1) > 0 && !settingsSide_->isHidden();
}

// "回调地址批量设置工具 - 一号楼.csv*" while the list has unsaved changes.
void SiteWindow::updateTitle()
{
    QString title = QString::fromUtf8(kWindowTitle);
    const QString list = listPanel_->listTitle();
    if (!list.isEmpty()) title += QStringLiteral(" - ") + list;
    if (listPanel_->isModified()) title += QLatin1Char('*');
    setWindowTitle(title);
}

// The size and panes of last time, and the last list when its file is still there.
void SiteWindow::restoreSiteSettings()
{
    const settings::SiteSettings site = settings::loadSiteSettings(configPath_);
    if (site.width && site.height) resize(*site.width, *site.height);
    if (site.lastFolder) dialogs_.setLastFolder(QString::fromStdString(*site.lastFolder));
    if (site.listSplit && site.listSplit->at(1) > 0) settingsWidth_ = site.listSplit->at(1);
    if (site.detailsSplit && site.detailsSplit->at(1) > 0) detailsHeight_ = site.detailsSplit->at(1);
    setSettingsShown(site.settingsShown.value_or(true));
    RolloutChoice rollout;
    rollout.canary = site.canary;
    rollout.haltOn = site.haltOn.value_or(false);
    rollout.haltPercent = site.haltPercent.value_or(rollout.haltPercent);
    runPanel_->setRolloutChoice(rollout);
    if (site.listFile && !site.listFile->empty()) {
        const QString path = QString::fromStdString(*site.listFile);
        if (QFileInfo(path).isFile() && listPanel_->openList(path)) savedListPath_ = path;
    }
}

void SiteWindow::saveSiteSettings()
{
    if (configPath_.empty()) return;
    settings::SiteSettings site;
    site.listFile = listPanel_->listPath().toStdString();
    site.width = width();
    site.height = height();
    const bool shown = settingsShown();
    site.settingsShown = shown;
    site.listSplit = std::vector<int>{std::max(sideSplitter_->sizes().value(0), 0), shown ? settingsSide_->width() : settingsWidth_};
    site.detailsSplit = std::vector<int>{std::max(detailsSplitter_->sizes().value(0), 0), detailsHeight_};
    if (!dialogs_.lastFolder().isEmpty()) site.lastFolder = dialogs_.lastFolder().toStdString();
    const RolloutChoice rollout = runPanel_->rolloutChoice();
    site.canary = rollout.canary;
    site.haltOn = rollout.haltOn;
    site.haltPercent = rollout.haltPercent;
    // Only the window's own section; a failure leaves the file as it was.
    if (settings::saveSiteSettings(configPath_, site)) savedListPath_ = listPanel_->listPath();
}

// While the details are open they follow the current row, and its answers
// as a run or a retry changes them.
void SiteWindow::followDetails()
{
    TerminalListModel* model = listPanel_->model();
    connect(listPanel_, &TerminalListPanel::currentTerminalChanged, this, [this](int row) {
        if (!detailsPane_->isHidden() && row >= 0) showDetails(row);
    });
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& top, const QModelIndex& bottom) {
        if (!detailsPane_->isHidden() && detailsRow_.isValid() && detailsRow_.row() >= top.row() &&
            detailsRow_.row() <= bottom.row())
            refreshDetails();
    });
    // A new list, or the row removed: the current row's details, or none.
    const auto rowGone = [this] {
        if (detailsPane_->isHidden() || detailsRow_.isValid()) return;
        detailsRow_ = listPanel_->model()->index(listPanel_->currentTerminal(), 0);
        refreshDetails();
    };
    connect(model, &QAbstractItemModel::modelReset, this, rowGone);
    connect(model, &QAbstractItemModel::rowsRemoved, this, rowGone);
}

void SiteWindow::refreshDetails()
{
    if (!detailsRow_.isValid()) {
        detailsPane_->hide();
        return;
    }
    const TerminalListModel& model = *listPanel_->model();
    const int row = detailsRow_.row();
    detailsPane_->showTerminal(model.terminals()[static_cast<std::size_t>(row)], model.rowsOf(row),
                               model.stateOf(row) == TerminalListModel::State::Running);
}

void SiteWindow::showDetails(int modelRow)
{
    const TerminalListModel& model = *listPanel_->model();
    if (modelRow < 0 || modelRow >= model.rowCount()) return;
    const bool opening = detailsPane_->isHidden();
    detailsRow_ = model.index(modelRow, 0);
    refreshDetails();
    // The list gives up the details' height; the window keeps its size.
    if (opening) {
        const int total = detailsSplitter_->height();
        const int details = std::min(detailsHeight_, total / 2);
        detailsSplitter_->setSizes({total - details, details});
    }
}

void SiteWindow::scanForTerminals()
{
    if (runPanel_->isRunning()) return;
    ScanDialog dialog(this);
    std::set<std::string> listed;
    for (const fleet::Terminal& terminal : listPanel_->model()->terminals()) listed.insert(terminal.ip);
    dialog.setListedAddresses(std::move(listed));
    dialog.setAddHandler([this](const std::vector<fleet::Terminal>& chosen) {
        if (chosen.empty()) return true;
        fleet::TerminalList found;
        found.terminals = chosen;
        return listPanel_->addTerminals(found, QStringLiteral("无法添加扫描到的终端："));
    });
    dialog.exec();
}

bool SiteWindow::maybeSaveSettings()
{
    if (!settingsPanel_->isModified()) return true;
    switch (dialogs_.ask(this, QStringLiteral("设置已修改，是否保存到配置？"), true)) {
    case SiteDialogs::Choice::Yes: return settingsPanel_->save();
    case SiteDialogs::Choice::No: return true;
    case SiteDialogs::Choice::Cancel: return false;
    }
    return false;
}

bool SiteWindow::settledBeforeClosing()
{
    const QScopedValueRollback asking(asking_, true);
    return listPanel_->maybeSave() && maybeSaveSettings();
}

void SiteWindow::runEnded()
{
    if (closing_ == Closing::None) return;
    // Queued: this comes from inside the run's last signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (closing_ != Closing::None && !runPanel_->isRunning()) close();
        },
        Qt::QueuedConnection);
}

// One close goes: 正在发送… while a run goes, then the unsaved list and
// settings, then the window closes. Every box runs events, so the run may
// end behind any question; the answer decides, never the run's end.
void SiteWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // Asked for again while this close's question is open: the answer decides.
    if (asking_) return;
    bool settled = closing_ == Closing::Hidden;
    if (runPanel_->isRunning()) {
        switch (closing_) {
        case Closing::None: {
            SiteDialogs::Choice choice = SiteDialogs::Choice::No;
            {
                const QScopedValueRollback asking(asking_, true);
                choice = dialogs_.ask(this, QStringLiteral("正在发送，确定停止并退出？"), false);
            }
            if (choice != SiteDialogs::Choice::Yes) return;
            if (runPanel_->isRunning()) {
                // As Stop: the requests under way finish, the rest is reported
                // as skipped, and the close goes on when the run has ended.
                closing_ = Closing::WhenStopped;
                runPanel_->stop();
                return;
            }
            break;  // the run ended behind the question: the close goes on now
        }
        case Closing::WhenStopped:
            // Closed again while stopping: as a second Stop, at once. The window
            // goes out of sight and closes once the run has ended; the report is
            // written on the run's thread, never waited for here.
            if (!settledBeforeClosing()) {
                closing_ = Closing::None;
                return;
            }
            settled = true;
            if (runPanel_->isRunning()) {
                closing_ = Closing::Hidden;
                runPanel_->stop();
                hide();
                return;
            }
            break;
        case Closing::Hidden:
            return;  // closes itself when the run has ended
        }
    }
    if (!settled && !settledBeforeClosing()) {
        closing_ = Closing::None;
        return;
    }
    closing_ = Closing::None;
    saveSiteSettings();
    event->accept();
    // Hidden by a second close during a run: the close of a window nobody
    // sees is no "last window closed", so the program is ended here.
    if (!isVisible()) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
