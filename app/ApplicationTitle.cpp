#include "ApplicationTitle.h"

#include <QCoreApplication>
#include <algorithm>

QString applicationTitleFromPath(const QString& executablePath) {
    // Windows names folders with "\", other systems with "/": either ends the folder part.
    const qsizetype lastSeparator =
        std::max(executablePath.lastIndexOf(u'\\'), executablePath.lastIndexOf(u'/'));
    QString name = executablePath.mid(lastSeparator + 1);
    const qsizetype firstDot = name.indexOf(u'.');
    if (firstDot >= 0) name.truncate(firstDot);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    return applicationTitleFromPath(QCoreApplication::applicationFilePath());
}

QString withClosingFullStop(const QString& message) {
    if (message.isEmpty() || message.back().unicode() <= u'.') return message;
    return message + u'.';
}
