#pragma once
// The faces the batch window names, as the main window does: Tahoma for
// Latin text, then the CJK faces Windows and Linux desktops have. Without
// them a Windows system font may fall back to a serif face for Latin text.

#include <QFont>

// `base` (its size) with the window's faces.
QFont siteFont(const QFont& base);
