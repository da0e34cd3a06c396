#include <QApplication>

#include "SiteWindow.h"

#include "settings/SettingsFile.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    SiteWindow window(settings::configPath(), settings::makePlatformProtector());
    window.show();
    return application.exec();
}
