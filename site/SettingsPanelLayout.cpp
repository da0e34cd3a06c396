// The box's controls, one grid row per setting: its check box, its value and
// what else that setting sends (interval, Base64 switch).
#include "SettingsPanel.h"
#include "NamedControls.h"

#include "commands/SettingCommands.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

constexpr int kDefaultIntervalSeconds = 10;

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

void SettingsPanel::createControls()
{
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    createPasswordRows(grid);
    int line = 1;
    for (const fleet::SettingName& setting : fleet::settingNames()) createSettingRow(grid, line++, setting);
    createButtons(grid, line);
}

void SettingsPanel::createPasswordRows(QGridLayout* grid)
{
    currentPassword_ = new QLineEdit;
    currentPassword_->setObjectName(QStringLiteral("pass"));
    currentPassword_->setEchoMode(QLineEdit::Password);
    grid->addWidget(captionFor(currentPassword_, QStringLiteral("当前密码：")), 0, 0);
    grid->addWidget(currentPassword_, 0, 1);
    connect(currentPassword_, &QLineEdit::textEdited, this, [this] { passwordRetyped("pass"); });
    connect(currentPassword_, &QLineEdit::textChanged, this, [this] {
        if (!loading_) emit changed();
    });
}

void SettingsPanel::createSettingRow(QGridLayout* grid, int line, const fleet::SettingName& setting)
{
    const QString label = QString::fromStdString(setting.command().label);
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
        connect(edit, &QLineEdit::textEdited, this, [this] { passwordRetyped("newPass"); });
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

