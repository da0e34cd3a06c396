#include "settings/SettingsEditor.h"

#include "IniFileEdit.h"
#include "RowWriting.h"

namespace settings {

std::vector<SettingValue> collectSettings(const FieldSource& source)
{
    std::vector<SettingValue> values;
    for (const SettingRow& row : settingRows()) {
        SettingValue value;
        if (row.kind == RowKind::Switch) {
            const std::optional<bool> checked = source.checked(row.control);
            value.keepStored = !checked;
            value.checked = checked.value_or(true);
        } else {
            std::optional<std::string> text = source.text(row.control);
            value.keepStored = !text;
            value.text = std::move(text).value_or(std::string());
        }
        values.push_back(std::move(value));
    }
    return values;
}

SettingsEditor::SettingsEditor(PasswordProtector& protector, FieldSource fields)
    : protector_(protector), fields_(std::move(fields))
{
}

void SettingsEditor::markLoaded()
{
    base_ = collectSettings(fields_);
}

bool SettingsEditor::changed(std::size_t row, const SettingValue& value) const
{
    if (!base_) return true;
    const SettingValue& loaded = (*base_)[row];
    return settingRows()[row].kind == RowKind::Switch ? value.checked != loaded.checked
                                                      : value.text != loaded.text;
}

bool SettingsEditor::isModified() const
{
    const std::vector<SettingValue> values = collectSettings(fields_);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].keepStored && changed(i, values[i])) return true;
    }
    return false;
}

bool SettingsEditor::save(const std::string& path)
{
    const std::vector<SettingValue> values = collectSettings(fields_);
    const auto& rows = settingRows();
    const bool saved = editIniFile(path, [&](IniDocument& document) {
        bool edited = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const SettingRow& row = rows[i];
            const SettingValue& value = values[i];
            if (value.keepStored) continue;
            const std::optional<std::string> stored = document.value(row.section, row.key);
            if (!stored || changed(i, value)) {
                detail::writeRow(document, row, value, protector_);
                edited = true;
            } else if (row.kind == RowKind::Password && !stored->empty() &&
                       protector_.unprotect(*stored) == *stored) {
                // Kept as the file holds it, but no longer in the clear.
                document.setValue(row.section, row.key, protector_.protect(*stored));
                edited = true;
            }
        }
        return edited;
    });
    if (!saved) return false;
    // What was saved is the new base; rows kept as stored keep theirs.
    if (!base_) base_ = values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].keepStored) (*base_)[i] = values[i];
    }
    return true;
}

}  // namespace settings
