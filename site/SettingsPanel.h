#pragma once
// The box of settings to send: one check box per setting with its value, the
// passwords, the heartbeat interval and the Base64 switches. Values come from
// config.ini at start and on request, and go back only when asked.

#include "fleet/SettingNames.h"
#include "fleet/TerminalRun.h"
#include "settings/SettingsEditor.h"
#include "settings/SettingsFile.h"

#include <QGroupBox>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SiteDialogs;

class SettingsPanel : public QGroupBox {
    Q_OBJECT
public:
    // `configPath` is UTF-8; the values are read from it before this returns.
    SettingsPanel(std::string configPath, std::unique_ptr<settings::PasswordProtector> protector,
                  SiteDialogs& dialogs, QWidget* parent = nullptr);
    ~SettingsPanel() override;

    // Every value, by control name, as the command line reads config.ini and
    // its interval: URLs, switches, passwords that could be opened, the IP row.
    fleet::FieldMap fields() const;
    // The checked settings, in the window's order.
    fleet::SettingList chosenSettings() const;
    // Controls of stored passwords that could not be opened and were not retyped.
    std::vector<std::string> unopenedPasswords() const;

    // While running nothing here can be changed.
    void setRunning(bool running);

    // Both report failures through the dialogs; true when they succeeded.
    bool reload();
    // Writes the values changed since they were read (and rows config.ini
    // lacks); whatever else the file holds by then stays, also what the main
    // window saved meanwhile.
    bool save();
    // A value that save() would write was changed since it was read or saved.
    bool isModified() const;

    QString configPath() const { return QString::fromStdString(configPath_); }

signals:
    // Any value or choice changed, or the values were read again.
    void changed();
    // The values were written to config.ini.
    void saved();

private:
    struct SettingRow {
        const fleet::SettingName* setting;
        QCheckBox* box;
        QLineEdit* edit;
        bool wanted;  // the user's choice, kept while the value is empty
    };

    void createControls();
    void createPasswordRows(QGridLayout* grid);
    void createSettingRow(QGridLayout* grid, int line, const fleet::SettingName& setting);
    QWidget* createExtras(const fleet::SettingName& setting);
    void createButtons(QGridLayout* grid, int line);

    void load(const settings::LoadOutcome& loaded);
    void markUnopened();
    void passwordRetyped(const std::string& control);
    void refreshRows();
    bool isUnopened(const std::string& control) const;

    const std::string configPath_;
    const std::unique_ptr<settings::PasswordProtector> protector_;
    SiteDialogs& dialogs_;
    settings::SettingsEditor editor_;

    std::vector<SettingRow> rows_;
    QLineEdit* currentPassword_ = nullptr;
    QSpinBox* interval_ = nullptr;
    std::vector<QCheckBox*> switches_;
    QPushButton* reloadButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    // Rows of config.ini the box does not show, as last read (the IP).
    std::map<std::string, std::string> hiddenTexts_;
    std::vector<std::string> unopened_;
    bool loading_ = false;
};
