#pragma once
// The installers' guide, one HTML page: beside the programs in the zip and
// the Windows setup, in the package's documentation folder on Debian.

#include <QString>

class QWidget;
class SiteDialogs;

inline constexpr const char* kGuideFileName = "guide-zh-CN.html";

// The guide's path for programs in `programFolder`, or empty when it is in
// neither place.
QString guidePagePath(const QString& programFolder);

// Opens the guide in the system's browser, or says where it should have been.
void openGuide(QWidget* parent, SiteDialogs& dialogs, const QString& programFolder);
