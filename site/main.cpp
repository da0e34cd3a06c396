#include <QApplication>

#include "SiteWindow.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    SiteWindow window;
    window.show();
    return application.exec();
}
