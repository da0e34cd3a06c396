#pragma once
// Every box and file picker the batch window shows goes through this
// interface, so tests can preset the answers and record what was asked.

#include <QString>
#include <QStringList>

class QWidget;

class SiteDialogs {
public:
    enum class Choice { Yes, No, Cancel };

    virtual ~SiteDialogs() = default;

    virtual void inform(QWidget* parent, const QString& text) = 0;
    virtual void warn(QWidget* parent, const QString& text) = 0;
    // Yes / No, or Yes / No / Cancel when `withCancel`.
    virtual Choice ask(QWidget* parent, const QString& text, bool withCancel) = 0;
    // One of `buttons` (its index), or -1 when the box is closed; the last
    // button is the one Esc gives.
    virtual int choose(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
    // Empty when the user cancels. `filter` as QFileDialog takes it; the
    // picker opens in `folder` (empty: the system's choice).
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& filter, const QString& folder) = 0;
    // Asks before an existing file is replaced; empty when the user cancels.
    // `suggested` may hold the folder to open in.
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                             const QString& filter) = 0;

    // The folder of the last file chosen in a picker: the next one opens there.
    QString lastFolder() const { return lastFolder_; }
    void setLastFolder(const QString& folder) { lastFolder_ = folder; }
    // Keeps the folder of `path` when one was chosen; gives `path` back.
    QString remember(const QString& path);

private:
    QString lastFolder_;
};

// The extension of a picker's type, "html" for "网页 (*.html *.htm)"; empty for "所有文件 (*)".
QString filterSuffix(const QString& nameFilter);

// The system's boxes and file pickers.
class QtSiteDialogs : public SiteDialogs {
public:
    void inform(QWidget* parent, const QString& text) override;
    void warn(QWidget* parent, const QString& text) override;
    Choice ask(QWidget* parent, const QString& text, bool withCancel) override;
    int choose(QWidget* parent, const QString& text, const QStringList& buttons) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& filter, const QString& folder) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                     const QString& filter) override;
};
