#pragma once
// The batch window: a list of terminals, the settings to send them beside it
// (folded away on request), the details of a terminal below it, and the run,
// laid out with Qt layouts in the faces the main window names.

#include "settings/SettingsFile.h"

#include <QMainWindow>
#include <QPersistentModelIndex>

#include <memory>
#include <string>

class DetailsPane;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class RunPanel;
class SettingsPanel;
class SiteDialogs;
class TerminalListPanel;

class SiteWindow : public QMainWindow {
    Q_OBJECT
public:
    // config.ini at `configPath` (UTF-8) holds the values to send and the
    // window's own [Site] section; without `dialogs`, the system's boxes and
    // file pickers. Reports go into `reportsFolder`, or when it is empty into
    // `reports` beside the executable (beside config.ini where that is not writable).
    SiteWindow(std::string configPath, std::unique_ptr<settings::PasswordProtector> protector,
               SiteDialogs* dialogs = nullptr, QString reportsFolder = {}, QWidget* parent = nullptr);
    // The config.ini both programs use.
    explicit SiteWindow(SiteDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~SiteWindow() override;

    TerminalListPanel* listPanel() const { return listPanel_; }
    SettingsPanel* settingsPanel() const { return settingsPanel_; }
    RunPanel* runPanel() const { return runPanel_; }
    DetailsPane* detailsPane() const { return detailsPane_; }
    // Shows or folds away the settings beside the list.
    void setSettingsShown(bool shown);
    bool settingsShown() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateTitle();
    void restoreSiteSettings();
    void saveSiteSettings();
    void showDetails(int modelRow);
    // The details show the row's answers as they are now; closed when the row is gone.
    void refreshDetails();
    void followDetails();
    void scanForTerminals();
    QWidget* createSettingsSide();
    void updateSettingsSource();
    // Before closing: 设置已修改，是否保存到配置？ False when the user cancels or the save fails.
    bool maybeSaveSettings();
    // The unsaved list, then the unsaved settings; false when the user keeps the window.
    bool settledBeforeClosing();
    // A close confirmed during the run goes on.
    void runEnded();

    const std::string configPath_;
    std::unique_ptr<SiteDialogs> ownDialogs_;
    SiteDialogs& dialogs_;
    TerminalListPanel* listPanel_;
    SettingsPanel* settingsPanel_;
    RunPanel* runPanel_;
    DetailsPane* detailsPane_;
    QSplitter* sideSplitter_ = nullptr;     // the list | the settings
    QSplitter* detailsSplitter_ = nullptr;  // the above | the details
    QScrollArea* settingsSide_ = nullptr;
    QLabel* settingsSource_ = nullptr;
    QPushButton* settingsToggle_ = nullptr;
    int settingsWidth_;
    int detailsHeight_;
    QString savedListPath_;
    // The terminal the details show, while they are open.
    QPersistentModelIndex detailsRow_;
    // Where a close of the window stands. A close during a run asks
    // 正在发送，确定停止并退出？; 是 stops as Stop does and the close goes on
    // when the run has ended (WhenStopped). Closed again while it stops, the
    // window asks about the list, stops at once and goes out of sight until
    // the run has ended (Hidden). A cancelled question ends the close.
    enum class Closing { None, WhenStopped, Hidden };
    Closing closing_ = Closing::None;
    // A question of a close is open: its box runs events, a run may end behind it.
    bool asking_ = false;
};
