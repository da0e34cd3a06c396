#include "SiteWindow.h"

#include "DetailsPane.h"
#include "ReportLocation.h"
#include "RunPanel.h"
#include "ScanDialog.h"
#include "SettingsPanel.h"
#include "SiteDialogs.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "settings/SiteSettings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const char* const kWindowTitle = "回调地址批量设置工具";
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
constexpr int kDetailsHeight = 200;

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
      detailsPane_(new DetailsPane(this))
{
    setObjectName("CallbackSetupSite");
    if (reportsFolder.isEmpty())
        reportsFolder = ::reportsFolder(QCoreApplication::applicationDirPath(), QString::fromStdString(configPath_));
    runPanel_ = new RunPanel(*listPanel_, *settingsPanel_, dialogs_, reportsFolder);

    auto* central = new QWidget(this);
    central->setObjectName("centralWidget");
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(listPanel_, 1);
    layout->addWidget(settingsPanel_);
    layout->addWidget(runPanel_);
    setCentralWidget(central);
    addDockWidget(Qt::BottomDockWidgetArea, detailsPane_);
    detailsPane_->hide();

    connect(listPanel_, &TerminalListPanel::listStateChanged, this, &SiteWindow::updateTitle);
    connect(listPanel_, &TerminalListPanel::terminalActivated, this, &SiteWindow::showDetails);
    connect(runPanel_, &RunPanel::runningChanged, this, [this](bool running) {
        if (running || !closeWhenStopped_) return;
        closeWhenStopped_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    connect(listPanel_, &TerminalListPanel::scanRequested, this, &SiteWindow::scanForTerminals);
    resize(kDefaultWidth, kDefaultHeight);
    restoreSiteSettings();
    // Another list file is kept at once, so that a crash still reopens it.
    connect(listPanel_, &TerminalListPanel::listStateChanged, this, [this] {
        if (listPanel_->listPath() != savedListPath_) saveSiteSettings();
    });
    updateTitle();
}

SiteWindow::SiteWindow(SiteDialogs* dialogs, QWidget* parent)
    : SiteWindow(settings::configPath(), settings::makePlatformProtector(), dialogs, {}, parent)
{
}

SiteWindow::~SiteWindow() = default;

// "回调地址批量设置工具 - 一号楼.csv*" while the list has unsaved changes.
void SiteWindow::updateTitle()
{
    QString title = QString::fromUtf8(kWindowTitle);
    if (!listPanel_->listPath().isEmpty()) title += QStringLiteral(" - ") + QFileInfo(listPanel_->listPath()).fileName();
    if (listPanel_->isModified()) title += QLatin1Char('*');
    setWindowTitle(title);
}

// The size of last time, and the last list when its file is still there.
void SiteWindow::restoreSiteSettings()
{
    const settings::SiteSettings site = settings::loadSiteSettings(configPath_);
    if (site.width && site.height) resize(*site.width, *site.height);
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
    // Only the window's own section; a failure leaves the file as it was.
    if (settings::saveSiteSettings(configPath_, site)) savedListPath_ = listPanel_->listPath();
}

void SiteWindow::showDetails(int modelRow)
{
    const TerminalListModel& model = *listPanel_->model();
    if (modelRow < 0 || modelRow >= model.rowCount()) return;
    const std::vector<fleet::Terminal> terminals = model.terminals();
    const bool opening = !detailsPane_->isVisible();
    detailsPane_->showTerminal(terminals[static_cast<std::size_t>(modelRow)], model.rowsOf(modelRow));
    // A few rows' height, so that the list keeps most of the window.
    if (opening && !detailsPane_->isFloating()) resizeDocks({detailsPane_}, {kDetailsHeight}, Qt::Vertical);
}

void SiteWindow::scanForTerminals()
{
    if (runPanel_->isRunning()) return;
    ScanDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    fleet::TerminalList found;
    found.terminals = dialog.chosenTerminals();
    if (!found.terminals.empty()) listPanel_->addTerminals(found, QStringLiteral("无法添加扫描到的终端："));
}

void SiteWindow::closeEvent(QCloseEvent* event)
{
    if (runPanel_->isRunning() && !closeWhenStopped_) {
        if (dialogs_.ask(this, QStringLiteral("正在发送，确定停止并退出？"), false) != SiteDialogs::Choice::Yes) {
            event->ignore();
            return;
        }
        // As Stop: the requests under way finish, the rest is reported as
        // skipped, and the window closes when the run has ended.
        closeWhenStopped_ = true;
        runPanel_->stop();
        event->ignore();
        return;
    }
    if (runPanel_->isRunning()) {
        // Closed again while stopping: as a second Stop, at once. The window
        // goes out of sight now and closes once the run has ended; the report
        // is written on the run's thread, never waited for here.
        if (!listSettled_ && !listPanel_->maybeSave()) {
            event->ignore();
            return;
        }
        listSettled_ = true;
        runPanel_->stop();
        hide();
        event->ignore();
        return;
    }
    if (!listSettled_ && !listPanel_->maybeSave()) {
        event->ignore();
        return;
    }
    saveSiteSettings();
    event->accept();
}
