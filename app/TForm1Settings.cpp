// FormCreate and FormClose: the settings rows between config.ini and the controls.
#include <QCheckBox>
#include <QLineEdit>

#include "ModalBoxes.h"
#include "TForm1.h"

void TForm1::FormCreate(QObject*) {
    const settings::LoadOutcome loaded =
        settings::loadSettings(services_.configPath(), services_.protector);
    // After a failed load the rows before the failing one keep what was read;
    // the rest keep their layout defaults.
    settings::applyLoadedSettings(
        loaded, {[this](const std::string& control, const std::string& text) {
                     findChild<QLineEdit*>(QString::fromUtf8(control))->setText(QString::fromStdString(text));
                 },
                 [this](const std::string& control, bool checked) {
                     findChild<QCheckBox*>(QString::fromUtf8(control))->setChecked(checked);
                 }});
    if (loaded.failed) services_.boxes.showPlain(QString::fromUtf8(settings::msgConfigError));
}

void TForm1::FormClose(QObject*, TCloseAction&) {
    std::vector<settings::SettingValue> values;
    for (const settings::SettingRow& row : settings::settingRows()) {
        const QString control = QString::fromUtf8(row.control);
        settings::SettingValue value;
        if (row.kind == settings::RowKind::Switch)
            value.checked = findChild<QCheckBox*>(control)->isChecked();
        else
            value.text = findChild<QLineEdit*>(control)->text().toStdString();
        values.push_back(std::move(value));
    }
    if (!settings::saveSettings(services_.configPath(), values, services_.protector))
        services_.boxes.showPlain(QString::fromUtf8(settings::msgConfigError));
}
