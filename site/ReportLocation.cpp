#include "ReportLocation.h"

#include "fleet/Report.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The folder can be written, or made where it is missing: it is made with
// the first report, so a window that never runs leaves no empty folder.
bool usable(const QString& folder)
{
    if (folder.isEmpty()) return false;
    QFileInfo info(folder);
    if (info.exists()) return info.isDir() && info.isWritable();
    // The nearest folder that is there decides whether the rest can be made.
    QString above = info.absolutePath();
    while (!QFileInfo::exists(above)) {
        const QString parent = QFileInfo(above).absolutePath();
        if (parent == above) return false;
        above = parent;
    }
    info = QFileInfo(above);
    return info.isDir() && info.isWritable();
}

}  // namespace

QString reportsFolder(const QString& programFolder, const QString& configPath)
{
    const QString beside = QDir(programFolder).filePath(QStringLiteral("reports"));
    if (!programFolder.isEmpty() && usable(beside)) return beside;
    if (configPath.isEmpty()) return {};
    const QString withConfig = QFileInfo(configPath).dir().filePath(QStringLiteral("reports"));
    return usable(withConfig) ? withConfig : QString();
}

QString newReportPath(const QString& folder, const QDateTime& now)
{
    const QString stem = QStringLiteral("报告-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString path = dir.filePath(stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + ".csv");
        if (!QFileInfo::exists(path) && !QFileInfo::exists(QString::fromStdString(fleet::partialReportName(path.toStdString())))) return path;
    }
}
