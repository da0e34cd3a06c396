// FormCreate and FormClose: the settings rows between config.ini and the controls.
#include <QCheckBox>
#include <QLineEdit>

#include "ModalBoxes.h"
#include "TForm1.h"

settings::FieldSource TForm1::settingsFields() {
    return {[this](const std::string& control) -> std::optional<std::string> {
                return findChild<QLineEdit*>(QString::fromUtf8(control))->text().toStdString();
            },
            [this](const std::string& control) -> std::optional<bool> {
                return findChild<QCheckBox*>(QString::fromUtf8(control))->isChecked();
            }};
}

void TForm1::FormCreate(QObject*) {
    const settings::LoadOutcome loaded =
        settings::loadSettings(services_.configPath(), services_.protector);
    // After a failed load the rows before the failing one keep what was read;
    // the rest keep their layout defaults, which the close writes only where
    // the file has no value.
    settings::applyLoadedSettings(
        loaded, {[this](const std::string& control, const std::string& text) {
                     findChild<QLineEdit*>(QString::fromUtf8(control))->setText(QString::fromStdString(text));
                 },
                 [this](const std::string& control, bool checked) {
                     findChild<QCheckBox*>(QString::fromUtf8(control))->setChecked(checked);
                 }});
    configEditor_.markLoaded();
    if (loaded.failed) services_.boxes.showPlain(QString::fromUtf8(settings::msgConfigError));
}

void TForm1::FormClose(QObject*, TCloseAction&) {
    // The file is read again: what another window saved meanwhile stays
    // unless this one changed the same field.
    if (!configEditor_.save(services_.configPath()))
        services_.boxes.showPlain(QString::fromUtf8(settings::msgConfigError));
}
