#pragma once
// The batch window: a list of terminals, the settings to send them and the
// run, laid out with Qt layouts in the system's UI font.

#include "settings/SettingsFile.h"

#include <QMainWindow>

#include <memory>
#include <string>

class DetailsPane;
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateTitle();
    void restoreSiteSettings();
    void saveSiteSettings();
    void showDetails(int modelRow);
    void scanForTerminals();

    const std::string configPath_;
    std::unique_ptr<SiteDialogs> ownDialogs_;
    SiteDialogs& dialogs_;
    TerminalListPanel* listPanel_;
    SettingsPanel* settingsPanel_;
    RunPanel* runPanel_;
    DetailsPane* detailsPane_;
    QString savedListPath_;
    // Closing was confirmed during a run: the window closes once it has stopped.
    bool closeWhenStopped_ = false;
    // The list was saved or let go while closing: not asked about again.
    bool listSettled_ = false;
};
