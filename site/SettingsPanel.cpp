#include "SettingsPanel.h"

#include "SiteDialogs.h"

#include "commands/SettingCommands.h"
#include "fleet/SettingChoice.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {

constexpr int kDefaultIntervalSeconds = 10;
const char* const kCurrentPasswordHint = "列表中没有密码的终端使用此密码";
const char* const kUnopenedPlaceholder = "无法读取已保存的密码，请重新输入";
const char* const kUnopenedTip = "config.ini 中的密码由其他用户或在其他电脑上保存，无法读取；"
                                 "不重新输入时，保存配置会保留原来的密码";

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "task-result" gives "sendTaskResult".
QString boxName(const char* setting)
{
    QString name = QStringLiteral("send");
    bool upper = true;
    for (const char* c = setting; *c; ++c) {
        if (*c == '-') {
            upper = true;
            continue;
        }
        name += upper ? QChar(*c).toUpper() : QChar(*c);
        upper = false;
    }
    return name;
}

template <typename Control>
Control* named(Control* control, const QString& objectName, const QString& accessibleName)
{
    control->setObjectName(objectName);
    control->setAccessibleName(accessibleName);
    return control;
}

QLabel* captionFor(QWidget* edit, const QString& text)
{
    auto* caption = new QLabel(text);
    caption->setObjectName(edit->objectName() + QStringLiteral("Caption"));
    caption->setAccessibleName(text);
    caption->setBuddy(edit);
    edit->setAccessibleName(text);
    return caption;
}

bool isPassword(const fleet::SettingName& setting)
{
    return std::string_view(setting.name) == "password";
}

}  // namespace

SettingsPanel::SettingsPanel(std::string configPath, std::unique_ptr<settings::PasswordProtector> protector,
                             SiteDialogs& dialogs, QWidget* parent)
    : QGroupBox(parent), configPath_(std::move(configPath)), protector_(std::move(protector)), dialogs_(dialogs)
{
    const QString title = QStringLiteral("要发送的设置");
    setObjectName(QStringLiteral("settingsBox"));
    setTitle(title);
    setAccessibleName(title);
    // As tall as its rows: the window's spare height goes to the terminal list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    createPasswordRows(grid);
    int line = 1;
    for (const fleet::SettingName& setting : fleet::settingNames()) createSettingRow(grid, line++, setting);
    createButtons(grid, line);

    // A missing file is no fault at start: the boxes stay empty until values are typed.
    const settings::LoadOutcome loaded =
        settings::loadSettings(configPath_, *protector_, settings::UnopenedPassword::LoadTheRest);
    if (loaded.fileFound) load(loaded);
    if (loaded.failed && loaded.unopenedPasswords.empty())
        dialogs_.warn(this, QString::fromUtf8(settings::msgConfigError));
    refreshRows();
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::createPasswordRows(QGridLayout* grid)
{
    currentPassword_ = new QLineEdit;
    currentPassword_->setObjectName(QStringLiteral("pass"));
    currentPassword_->setEchoMode(QLineEdit::Password);
    currentPassword_->setToolTip(QString::fromUtf8(kCurrentPasswordHint));
    grid->addWidget(captionFor(currentPassword_, QStringLiteral("当前密码：")), 0, 0);
    grid->addWidget(currentPassword_, 0, 1);
    connect(currentPassword_, &QLineEdit::textEdited, this, &SettingsPanel::valueEdited);
    connect(currentPassword_, &QLineEdit::textChanged, this, [this] {
        if (!loading_) emit changed();
    });
}

void SettingsPanel::createSettingRow(QGridLayout* grid, int line, const fleet::SettingName& setting)
{
    const QString label = utf8(setting.command().label);
    auto* box = named(new QCheckBox(label), boxName(setting.name), label);
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromUtf8(setting.valueControl));
    grid->addWidget(box, line, 0);
    if (isPassword(setting)) {
        // The new password opens with its box: typed, it changes every terminal's password.
        edit->setEchoMode(QLineEdit::Password);
        auto* cell = new QHBoxLayout;
        cell->addWidget(captionFor(edit, QStringLiteral("新密码：")));
        cell->addWidget(edit, 1);
        grid->addLayout(cell, line, 1);
        box->setToolTip(QStringLiteral("勾选后填写新密码"));
    } else {
        edit->setAccessibleName(label);
        grid->addWidget(edit, line, 1);
    }
    if (QWidget* extras = createExtras(setting)) grid->addWidget(extras, line, 2);

    const std::size_t index = rows_.size();
    const fleet::SettingList defaults = fleet::defaultSettings();
    const bool byDefault = std::find(defaults.begin(), defaults.end(), &setting) != defaults.end();
    rows_.push_back({&setting, box, edit, byDefault});

    connect(box, &QCheckBox::toggled, this, [this, index](bool checked) {
        rows_[index].wanted = checked;
        refreshRows();
        emit changed();
    });
    connect(edit, &QLineEdit::textEdited, this, &SettingsPanel::valueEdited);
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (loading_) return;
        refreshRows();
        emit changed();
    });
}

QWidget* SettingsPanel::createExtras(const fleet::SettingName& setting)
{
    if (setting.hasBase64Switch) {
        auto* base64 = named(new QCheckBox(QStringLiteral("Base64")), QString::fromUtf8(setting.base64Control),
                             QStringLiteral("Base64"));
        base64->setChecked(true);  // as the main window's boxes start
        switches_.push_back(base64);
        connect(base64, &QCheckBox::toggled, this, [this] {
            if (!loading_) emit changed();
        });
        return base64;
    }
    if (setting.command().checksInterval) {
        interval_ = new QSpinBox;
        interval_->setObjectName(QStringLiteral("intervalSpin"));
        interval_->setRange(commands::intervalMinSeconds, commands::intervalMaxSeconds);
        interval_->setValue(kDefaultIntervalSeconds);
        interval_->setSuffix(QStringLiteral(" 秒"));
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(captionFor(interval_, QStringLiteral("间隔")));
        layout->addWidget(interval_);
        connect(interval_, &QSpinBox::valueChanged, this, [this] { emit changed(); });
        return cell;
    }
    return nullptr;
}

void SettingsPanel::createButtons(QGridLayout* grid, int line)
{
    const QString reloadText = QStringLiteral("从配置重新读取");
    const QString saveText = QStringLiteral("保存到配置");
    reloadButton_ = named(new QPushButton(reloadText), QStringLiteral("reloadButton"), reloadText);
    saveButton_ = named(new QPushButton(saveText), QStringLiteral("saveConfigButton"), saveText);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(reloadButton_);
    buttons->addWidget(saveButton_);
    grid->addLayout(buttons, line, 0, 1, 3);
    connect(reloadButton_, &QPushButton::clicked, this, [this] { reload(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
}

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
        dialogs_.warn(this, QStringLiteral("找不到配置文件：") + utf8(configPath_));
        return false;
    }
    load(loaded);
    if (loaded.failed && loaded.unopenedPasswords.empty()) {
        dialogs_.warn(this, QString::fromUtf8(settings::msgConfigError));
        return false;
    }
    return true;
}

bool SettingsPanel::save()
{
    std::vector<settings::SettingValue> values;
    for (const settings::SettingRow& row : settings::settingRows()) {
        const QString control = QString::fromUtf8(row.control);
        settings::SettingValue value;
        if (row.kind == settings::RowKind::Switch) {
            const auto* box = findChild<QCheckBox*>(control);
            value.checked = box && box->isChecked();
            value.keepStored = !box;
        } else {
            // The IP is not shown, and a password that could not be opened is
            // not known: both keep what config.ini holds.
            const auto* edit = findChild<QLineEdit*>(control);
            value.keepStored = !edit || isUnopened(row.control);
            if (!value.keepStored) value.text = edit->text().toStdString();
        }
        values.push_back(std::move(value));
    }
    if (!settings::saveSettings(configPath_, values, *protector_)) {
        dialogs_.warn(this, QStringLiteral("保存配置失败：") + utf8(configPath_));
        return false;
    }
    return true;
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
                     if (auto* edit = findChild<QLineEdit*>(utf8(control)))
                         edit->setText(utf8(text));
                     else
                         hiddenTexts_[control] = text;
                 },
                 [this](const std::string& control, bool checked) {
                     if (auto* base64 = findChild<QCheckBox*>(utf8(control))) base64->setChecked(checked);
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
        edit->setToolTip(unopened                         ? QString::fromUtf8(kUnopenedTip)
                         : edit == currentPassword_ ? QString::fromUtf8(kCurrentPasswordHint)
                                                          : QString());
    }
}

// A password typed over one that could not be opened replaces it.
void SettingsPanel::valueEdited()
{
    const auto* edit = qobject_cast<const QLineEdit*>(sender());
    if (!edit) return;
    const std::string control = edit->objectName().toStdString();
    if (!isUnopened(control)) return;
    unopened_.erase(std::find(unopened_.begin(), unopened_.end(), control));
    markUnopened();
    refreshRows();
}

void SettingsPanel::refreshRows()
{
    const fleet::FieldMap values = fields();
    for (const SettingRow& row : rows_) {
        const QSignalBlocker keepWanted(row.box);
        if (isPassword(*row.setting)) {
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
