#pragma once
// Where the batch window writes its reports.

#include <QDateTime>
#include <QString>

// `reports` in `programFolder` (not made here: the first report makes it); where that folder cannot
// be written (an installed copy under /usr/bin or Program Files), `reports`
// beside config.ini instead. Empty when neither can be.
QString reportsFolder(const QString& programFolder, const QString& configPath);

// "报告-YYYYMMDD-HHMMSS.csv" in `folder` at `now`; "-2", "-3"… before the
// extension when a report (or the .partial of one) has that name already.
QString newReportPath(const QString& folder, const QDateTime& now);
