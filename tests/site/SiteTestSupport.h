#pragma once
// Boxes and file pickers that record what the batch window asked and give
// preset answers, so no test waits for a person.

#include "SiteDialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <ostream>

// Failures show texts, not UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class RecordingSiteDialogs : public SiteDialogs {
public:
    QStringList informed, warned, asked, opened, saved;  // texts and captions shown
    Choice nextChoice = Choice::Cancel;
    std::deque<QString> openPaths, savePaths;  // answers in turn; none left: cancelled

    void inform(QWidget*, const QString& text) override { informed << text; }
    void warn(QWidget*, const QString& text) override { warned << text; }
    Choice ask(QWidget*, const QString& text, bool) override
    {
        asked << text;
        return nextChoice;
    }
    QString openFile(QWidget*, const QString& caption, const QString&) override
    {
        opened << caption;
        return next(openPaths);
    }
    QString saveFile(QWidget*, const QString& caption, const QString& suggested, const QString&) override
    {
        saved << caption + " " + suggested;
        return next(savePaths);
    }

private:
    static QString next(std::deque<QString>& answers)
    {
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
