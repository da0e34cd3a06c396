#pragma once
#include <QString>

// The application title: the executable's file name without folder and
// extension, first character as it is, the rest in lower case.
// "C:\\Tools\\SetupTool.exe" gives "Setuptool", "My.Tool.exe" gives "My".
QString applicationTitleFromPath(const QString& executablePath);

// The title of the running executable.
QString applicationTitle();

// The error box's text: a "." is added unless the text is empty or already
// ends in "." or in a character below "." (a blank, "!", ")", ",", "-" ...).
QString withClosingFullStop(const QString& message);
