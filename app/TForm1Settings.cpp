// FormCreate and FormClose: the settings rows between config.ini and the controls.
#include <QCheckBox>
#include <QLineEdit>

#include "ModalBoxes.h"
#include "TForm1.h"

void TForm1::FormCreate(QObject*) {
    const settings::LoadOutcome loaded =
        settings::loadSettings(services_.configPath(), services_.protector);
    const auto& rows = settings::settingRows();
    // After a failed load the rows before the failing one keep what was read;
    // the rest keep their layout defaults.
    for (std::size_t i = 0; i < loaded.values.size() && i < rows.size(); ++i) {
        const QString control = QString::fromUtf8(rows[i].control);
        if (rows[i].kind == settings::RowKind::Switch)
            findChild<QCheckBox*>(control)->setChecked(loaded.values[i].checked);
        else
            findChild<QLineEdit*>(control)->setText(QString::fromStdString(loaded.values[i].text));
    }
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
