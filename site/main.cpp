#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "SiteFont.h"
#include "SiteWindow.h"

#include "fleet/ThreadHeaps.h"
#include "settings/RunningMark.h"
#include "settings/SettingsFile.h"

int main(int argc, char* argv[])
{
    fleet::keepThreadHeapsFew();
    const settings::RunningMark runningMark;  // the setup asks to close us before replacing files
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/site/window.png")));
    // Qt's own texts (the file pickers where the system has none of its own)
    // in Chinese, where Qt's translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtTexts);
    application.setFont(siteFont(QApplication::font()));
    SiteWindow window(settings::configPath(), settings::makePlatformProtector());
    window.show();
    return application.exec();
}
