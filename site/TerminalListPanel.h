#pragma once
// The terminal list of the batch window: the table with its filter and
// count, and the buttons that fill it.
//
// The list lives in its CSV file: the one 打开列表… opened (the window
// reopens the last one at start) or 保存列表/另存为… wrote. 导入列表… reads
// another file (a spreadsheet's, say) into the list, replacing it or adding
// to it, and never writes that file: after an import the list is unsaved.
// Saving keeps the columns the list was read with, in their place.

#include "fleet/TerminalList.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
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
    // The columns the list was read with (a canary column among them).
    const fleet::ListColumns& columns() const { return columns_; }
    // What the title names: the file's name, or that the list is unsaved and where it was imported from.
    QString listTitle() const;
    bool isModified() const { return modified_; }
    // Before the list is closed: 列表已修改，是否保存？ Yes saves, No
    // discards; false when the user cancels or the save fails.
    bool maybeSave();


    // Adds the terminals not listed yet (from a scan, say); a box names a
    // refusal, and what was skipped. False when nothing could be added.
    bool addTerminals(const fleet::TerminalList& incoming, const QString& failurePrefix);
    // Where the buttons are: the window adds its own at the end, and may
    // place the row above more than the list.
    void addButton(QWidget* button);
    QWidget* buttonRow() const;

    // While a run goes on the list cannot change.
    void setRunning(bool running);
    // Whether the result column, last in the table, is left too narrow to
    // show a terminal's reason beside the other columns.
    bool resultColumnIsNarrow() const;
    // The table's current row in the model, -1 when there is none.
    int currentTerminal() const;

signals:
    // The list's file or its modified flag changed: the title shows both.
    void listStateChanged();
    // Another list took this one's place (opened, or imported to replace it).
    void listReplaced();
    void scanRequested();
    // A confirmation for the status bar.
    void statusMessage(const QString& text);
    // A row was double-clicked or Enter pressed on it (the model's row).
    void terminalActivated(int row);
    // Another row became the current one (the model's row; -1 for none).
    void currentTerminalChanged(int row);

public slots:
    bool openListFile();
    void importList();
    void pasteTerminals();
    void addRange();
    void removeSelected();
    // To the list's file, or where the user chooses when it has none.
    bool saveList();
    bool saveListAs();

private:
    QWidget* createButtonRow();
    QWidget* createFilterRow();
    void createTable();
    void sizeColumns();
    bool writeList(const QString& path);
    // True, after a box saying why, while a cell is marked.
    bool refuseInvalidCells();
    bool loadList(const QString& path);
    // The file's terminals become the list, unsaved and without a file.
    void replaceWithImport(const fleet::TerminalList& read);
    void setModified(bool modified);
    void updateCount();
    void updateEmptyHint();
    bool eventFilter(QObject* watched, QEvent* event) override;

    SiteDialogs& dialogs_;
    TerminalListModel* model_;
    TerminalFilterModel* filter_;
    QTableView* table_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QLabel* countLabel_ = nullptr;
    // What to do first, over the empty table.
    QLabel* emptyHint_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
    // While a run goes, the count follows at most every few hundred ms.
    QTimer* countTimer_;
    QList<QWidget*> listControls_;
    QString listPath_;
    // The columns of the file the list came from, kept when it is saved.
    fleet::ListColumns columns_;
    // The file the unsaved list was imported from, by name.
    QString importedFrom_;
    bool modified_ = false;
    bool running_ = false;
};
