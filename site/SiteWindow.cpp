#include "SiteWindow.h"

#include "SettingsPanel.h"
#include "SiteDialogs.h"
#include "TerminalListPanel.h"

#include "settings/SettingsFile.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const char* const kWindowTitle = "回调地址批量设置工具";

SiteDialogs* systemDialogsUnless(SiteDialogs* given, std::unique_ptr<SiteDialogs>& own)
{
    if (given) return given;
    own = std::make_unique<QtSiteDialogs>();
    return own.get();
}
}  // namespace

SiteWindow::SiteWindow(SiteDialogs* dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(*systemDialogsUnless(dialogs, ownDialogs_)),
      listPanel_(new TerminalListPanel(dialogs_))
{
    setObjectName("CallbackSetupSite");
    auto* central = new QWidget(this);
    central->setObjectName("centralWidget");
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(listPanel_, 1);
    layout->addWidget(new SettingsPanel(settings::configPath(), settings::makePlatformProtector(), dialogs_, central));
    setCentralWidget(central);
    connect(listPanel_, &TerminalListPanel::listStateChanged, this, &SiteWindow::updateTitle);
    updateTitle();
    resize(1000, 700);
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

void SiteWindow::closeEvent(QCloseEvent* event)
{
    if (listPanel_->maybeSave())
        event->accept();
    else
        event->ignore();
}
