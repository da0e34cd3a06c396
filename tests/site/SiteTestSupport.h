#pragma once
// Boxes and file pickers that record what the batch window asked and give
// preset answers, so no test waits for a person.

#include "SiteDialogs.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <ostream>

// Failures show texts, not UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class RecordingSiteDialogs : public SiteDialogs {
public:
    QStringList informed, warned, asked, opened, saved;  // texts and captions shown
    QStringList openedIn;                                // the folder each open picker started in
    Choice nextChoice = Choice::Cancel;
    std::deque<Choice> choices;  // answers to ask() in turn; none left: nextChoice
    // Runs while a question or a warning is open, as the user takes time to
    // answer: a real box runs events meanwhile.
    std::function<void(const QString&)> whileOpen;
    int nextButton = -1;  // what choose() answers: a button's index, -1 closed
    std::deque<QString> openPaths, savePaths;  // answers in turn; none left: cancelled

    void inform(QWidget*, const QString& text) override { informed << text; }
    void warn(QWidget*, const QString& text) override
    {
        warned << text;
        if (whileOpen) whileOpen(text);
    }
    Choice ask(QWidget*, const QString& text, bool) override
    {
        asked << text;
        if (whileOpen) whileOpen(text);
        if (choices.empty()) return nextChoice;
        const Choice choice = choices.front();
        choices.pop_front();
        return choice;
    }
    int choose(QWidget*, const QString& text, const QStringList& buttons) override
    {
        asked << text + " [" + buttons.join('/') + "]";
        return nextButton;
    }
    QString openFile(QWidget*, const QString& caption, const QString&, const QString& folder) override
    {
        opened << caption;
        openedIn << folder;
        return next(openPaths);
    }
    // As the system picker: an existing file is replaced only when the user says yes.
    QString saveFile(QWidget* parent, const QString& caption, const QString& suggested, const QString&) override
    {
        saved << caption + " " + suggested;
        const QString path = next(savePaths);
        if (!path.isEmpty() && QFileInfo::exists(path) &&
            ask(parent, QStringLiteral("%1 已存在，要替换它吗？").arg(QFileInfo(path).fileName()), false) != Choice::Yes)
            return {};
        return path;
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
