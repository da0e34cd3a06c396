#include "SiteWindow.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {
const char* const kWindowTitle = "回调地址批量设置工具";
}

SiteWindow::SiteWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("CallbackSetupSite");
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    auto* central = new QWidget(this);
    central->setObjectName("centralWidget");
    auto* layout = new QVBoxLayout(central);
    (void)layout;
    setCentralWidget(central);
    resize(1000, 700);
}
