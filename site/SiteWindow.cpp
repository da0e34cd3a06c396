#include "SiteWindow.h"

#include "SettingsPanel.h"
#include "SiteDialogs.h"

#include "settings/SettingsFile.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {
const char* const kWindowTitle = "回调地址批量设置工具";

SiteDialogs& systemDialogs()
{
    static QtSiteDialogs dialogs;
    return dialogs;
}
}  // namespace

SiteWindow::SiteWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("CallbackSetupSite");
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    auto* central = new QWidget(this);
    central->setObjectName("centralWidget");
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new SettingsPanel(settings::configPath(), settings::makePlatformProtector(), systemDialogs(),
                                        central));
    setCentralWidget(central);
    resize(1000, 700);
}
