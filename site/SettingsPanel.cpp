#include "SettingsPanel.h"

#include "SiteDialogs.h"

#include "commands/SettingCommands.h"
#include "fleet/SettingChoice.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {

const char* const kCurrentPasswordHint = "列表中没有密码的终端使用此密码";
const char* const kUnopenedPlaceholder = "无法读取已保存的密码，请重新输入";
const char* const kUnopenedTip = "config.ini 中的密码由其他用户或在其他电脑上保存，无法读取；"
                                 "不重新输入时，保存配置会保留原来的密码";

}  // namespace

SettingsPanel::SettingsPanel(std::string configPath, std::unique_ptr<settings::PasswordProtector> protector,
                             SiteDialogs& dialogs, QWidget* parent)
    : QGroupBox(parent), configPath_(std::move(configPath)), protector_(std::move(protector)), dialogs_(dialogs),
      editor_(*protector_,
              {[this](const std::string& control) -> std::optional<std::string> {
                   // The IP is not shown, and a password that could not be
                   // opened is not known: both keep what config.ini holds.
                   const auto* edit = findChild<QLineEdit*>(QString::fromStdString(control));
                   if (!edit || isUnopened(control)) return std::nullopt;
                   return edit->text().toStdString();
               },
               [this](const std::string& control) -> std::optional<bool> {
                   const auto* box = findChild<QCheckBox*>(QString::fromStdString(control));
                   if (!box) return std::nullopt;
                   return box->isChecked();
               }})
{
    const QString title = QStringLiteral("要发送的设置");
    setObjectName(QStringLiteral("settingsBox"));
    setTitle(title);
    setAccessibleName(title);
    // As tall as its rows: the window's spare height goes to the terminal list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    createControls();
    markUnopened();

    // A missing file is no fault at start: the boxes stay empty until values are typed.
    const settings::LoadOutcome loaded =
        settings::loadSettings(configPath_, *protector_, settings::UnopenedPassword::LoadTheRest);
    if (loaded.fileFound) load(loaded);
    editor_.markLoaded();
    if (loaded.failed && loaded.unopenedPasswords.empty())
        dialogs_.warn(this, QString::fromUtf8(settings::msgConfigError));
    refreshRows();
}

SettingsPanel::~SettingsPanel() = default;

fleet::FieldMap SettingsPanel::fields() const
{
    fleet::FieldMap fields;
    for (const auto& [control, text] : hiddenTexts_) fields.setText(control, text);
    fields.setText(currentPassword_->objectName().toStdString(), currentPassword_->text().toStdString());
    for (const SettingRow& row : rows_) fields.setText(row.setting->valueControl, row.edit->text().toStdString());
    for (const QCheckBox* base64 : switches_) fields.setChecked(base64->objectName().toStdString(), base64->isChecked());
    fields.setText(commands::intervalControl, std::to_string(interval_->value()));
    return fields;
}

fleet::SettingList SettingsPanel::chosenSettings() const
{
    fleet::SettingList chosen;
    for (const SettingRow& row : rows_) {
        if (row.box->isChecked()) chosen.push_back(row.setting);
    }
    return chosen;
}

std::vector<std::string> SettingsPanel::unopenedPasswords() const
{
    return unopened_;
}

void SettingsPanel::setRunning(bool running)
{
    // Each control keeps its own state underneath and gets it back afterwards.
    setEnabled(!running);
}

bool SettingsPanel::reload()
{
    const settings::LoadOutcome loaded =
        settings::loadSettings(configPath_, *protector_, settings::UnopenedPassword::LoadTheRest);
    if (!loaded.fileFound) {
        // What is in the boxes stays: nothing was read that could replace it.
        dialogs_.warn(this, QStringLiteral("找不到配置文件：") + QString::fromStdString(configPath_));
        return false;
    }
    load(loaded);
    editor_.markLoaded();
    if (loaded.failed && loaded.unopenedPasswords.empty()) {
        dialogs_.warn(this, QString::fromUtf8(settings::msgConfigError));
        return false;
    }
    return true;
}

bool SettingsPanel::save()
{
    if (!editor_.save(configPath_)) {
        dialogs_.warn(this, QStringLiteral("保存配置失败：") + QString::fromStdString(configPath_));
        return false;
    }
    emit saved();
    return true;
}

bool SettingsPanel::isModified() const
{
    return editor_.isModified();
}

void SettingsPanel::load(const settings::LoadOutcome& loaded)
{
    loading_ = true;
    // Rows the file does not reach start empty, and the switches on.
    hiddenTexts_.clear();
    currentPassword_->clear();
    for (const SettingRow& row : rows_) row.edit->clear();
    for (QCheckBox* base64 : switches_) base64->setChecked(true);
    unopened_ = loaded.unopenedPasswords;
    settings::applyLoadedSettings(
        loaded, {[this](const std::string& control, const std::string& text) {
                     if (auto* edit = findChild<QLineEdit*>(QString::fromStdString(control)))
                         edit->setText(QString::fromStdString(text));
                     else
                         hiddenTexts_[control] = text;
                 },
                 [this](const std::string& control, bool checked) {
                     if (auto* base64 = findChild<QCheckBox*>(QString::fromStdString(control))) base64->setChecked(checked);
                 }});
    markUnopened();
    loading_ = false;
    refreshRows();
    emit changed();
}

void SettingsPanel::markUnopened()
{
    for (QLineEdit* edit : {currentPassword_, findChild<QLineEdit*>(QStringLiteral("newPass"))}) {
        const bool unopened = isUnopened(edit->objectName().toStdString());
        edit->setPlaceholderText(unopened ? QString::fromUtf8(kUnopenedPlaceholder) : QString());
        QString tip = edit == currentPassword_ ? QString::fromUtf8(kCurrentPasswordHint) : QString();
        edit->setToolTip(unopened ? QString::fromUtf8(kUnopenedTip) : tip);
    }
}

// A password typed over one that could not be opened replaces it.
void SettingsPanel::passwordRetyped(const std::string& control)
{
    const auto unopened = std::find(unopened_.begin(), unopened_.end(), control);
    if (unopened == unopened_.end()) return;
    unopened_.erase(unopened);
    markUnopened();
    refreshRows();
}

void SettingsPanel::refreshRows()
{
    const fleet::FieldMap values = fields();
    for (const SettingRow& row : rows_) {
        const QSignalBlocker keepWanted(row.box);
        if (row.setting == fleet::findSetting("password")) {
            // Always open to a choice: checking it is how the new password is given.
            row.box->setChecked(row.wanted);
            row.edit->setEnabled(row.wanted);
            continue;
        }
        const bool hasValue = fleet::settingHasValue(*row.setting, values, unopened_);
        row.box->setEnabled(hasValue);
        row.box->setChecked(row.wanted && hasValue);
        row.box->setToolTip(hasValue ? QString()
                                     : row.box->text() + QStringLiteral("为空，不能发送；填写后即可勾选"));
    }
}

bool SettingsPanel::isUnopened(const std::string& control) const
{
    return std::find(unopened_.begin(), unopened_.end(), control) != unopened_.end();
}
