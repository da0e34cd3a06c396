#pragma once
// Every box and file picker the batch window shows goes through this
// interface, so tests can preset the answers and record what was asked.

#include <QString>

class QWidget;

class SiteDialogs {
public:
    enum class Choice { Yes, No, Cancel };

    virtual ~SiteDialogs() = default;

    virtual void inform(QWidget* parent, const QString& text) = 0;
    virtual void warn(QWidget* parent, const QString& text) = 0;
    // Yes / No, or Yes / No / Cancel when `withCancel`.
    virtual Choice ask(QWidget* parent, const QString& text, bool withCancel) = 0;
    // Empty when the user cancels. `filter` as QFileDialog takes it.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& filter) = 0;
    // Asks before an existing file is replaced; empty when the user cancels.
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                             const QString& filter) = 0;
};

// The system's boxes and file pickers.
class QtSiteDialogs : public SiteDialogs {
public:
    void inform(QWidget* parent, const QString& text) override;
    void warn(QWidget* parent, const QString& text) override;
    Choice ask(QWidget* parent, const QString& text, bool withCancel) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                     const QString& filter) override;
};
