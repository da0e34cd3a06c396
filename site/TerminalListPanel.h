#pragma once
// The terminal list of the batch window: the table with its filter and
// count, and the buttons that fill it.
//
// The list lives in its CSV file. openList() makes a file the list (the
// window reopens the last one at start); 导入列表… adds a file's terminals
// to the list, except into an empty, unchanged list, where the file becomes
// the list; 保存列表… writes the list to a file of the user's choice, which
// is then the list's file.

#include "fleet/TerminalList.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class SiteDialogs;
class TerminalFilterModel;
class TerminalListModel;

class TerminalListPanel : public QWidget {
    Q_OBJECT
public:
    explicit TerminalListPanel(SiteDialogs& dialogs, QWidget* parent = nullptr);

    TerminalListModel* model() const { return model_; }

    // Makes the file the list, after maybeSave(); false (and a box saying
    // why) when it cannot be read, and then the list stays as it was.
    bool openList(const QString& path);
    QString listPath() const { return listPath_; }
    bool isModified() const { return modified_; }
    // Before the list is closed: 列表已修改，是否保存？ Yes saves, No
    // discards; false when the user cancels or the save fails.
    bool maybeSave();
    // To the list's file, or where the user chooses when it has none.
    bool saveList();

    // Adds terminals (from a scan, say); a box names what refused them.
    bool addTerminals(const fleet::TerminalList& incoming, const QString& failurePrefix);

    // While a run goes on the list cannot change.
    void setRunning(bool running);

signals:
    // The list's file or its modified flag changed: the title shows both.
    void listStateChanged();
    void scanRequested();
    // A row was double-clicked or Enter pressed on it (the model's row).
    void terminalActivated(int row);

public slots:
    void importList();
    void pasteTerminals();
    void addRange();
    void removeSelected();
    bool saveListAs();

private:
    QWidget* createButtonRow();
    QWidget* createFilterRow();
    void createTable();
    bool writeList(const QString& path);
    // True, after a box saying why, while a cell is marked.
    bool refuseInvalidCells();
    bool loadList(const QString& path);
    void setModified(bool modified);
    void updateCount();

    SiteDialogs& dialogs_;
    TerminalListModel* model_;
    TerminalFilterModel* filter_;
    QTableView* table_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QLabel* countLabel_ = nullptr;
    // While a run goes, the count follows at most every few hundred ms.
    QTimer* countTimer_;
    QList<QWidget*> listControls_;
    QString listPath_;
    bool modified_ = false;
    bool running_ = false;
};
