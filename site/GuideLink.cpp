#include "GuideLink.h"

#include "SiteDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString guidePagePath(const QString& programFolder)
{
    const QDir folder(programFolder);
    // Beside the program, then where the .deb puts documentation (bin/../share/doc).
    const QString candidates[] = {
        folder.filePath(QString::fromLatin1(kGuideFileName)),
        folder.filePath(QStringLiteral("../share/doc/callbacksetup/") + QString::fromLatin1(kGuideFileName)),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

void openGuide(QWidget* parent, SiteDialogs& dialogs, const QString& programFolder)
{
    const QString page = guidePagePath(programFolder);
    if (page.isEmpty()) {
        dialogs.warn(parent, QStringLiteral("找不到使用指南 %1。它应在程序所在的文件夹 %2 中；请重新解压或安装本工具。")
                                 .arg(QString::fromLatin1(kGuideFileName), QDir::toNativeSeparators(programFolder)));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        dialogs.warn(parent, QStringLiteral("无法打开使用指南。请用浏览器打开文件 %1。").arg(QDir::toNativeSeparators(page)));
}
