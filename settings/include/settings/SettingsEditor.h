#pragma once
// One window's hold on the thirteen rows of config.ini, from its load to its
// saves. The main window and the batch window may both have the file open,
// and two copies of the tool may share it: a save therefore reads the file
// again and writes only the rows this window changed since it loaded them,
// and the rows the file lacks. Every other row keeps what the file holds by
// then. A row the window does not show, or could not read (a password
// protected for another user), keeps its stored value whatever the window
// shows in its place.

#include "settings/SettingsFile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace settings {

// Where a save takes the values from, by control name. nullopt: the window
// does not show that row, or does not know its value, and the file keeps it.
struct FieldSource {
    std::function<std::optional<std::string>(const std::string& control)> text;
    std::function<std::optional<bool>(const std::string& control)> checked;
};

// One value per row, in row order; rows the source gives nullopt for are keepStored.
std::vector<SettingValue> collectSettings(const FieldSource& source);

class SettingsEditor {
public:
    SettingsEditor(PasswordProtector& protector, FieldSource fields);

    // The fields now show what a load gave them (loaded values, and the
    // window's own defaults where the load gave none): later saves compare
    // against this. Until it is called every row counts as changed.
    void markLoaded();

    // Whether a row the window would write differs from what it loaded or last saved.
    bool isModified() const;

    // Re-reads the file at `path` and writes the changed rows and the rows it
    // lacks, leaving every other line as it is; a password still stored in
    // plain text is stored protected. Nothing to write leaves the file
    // untouched. False, file unchanged, on any failure (see saveSettings).
    bool save(const std::string& path);

private:
    bool changed(std::size_t row, const SettingValue& value) const;

    PasswordProtector& protector_;
    FieldSource fields_;
    std::optional<std::vector<SettingValue>> base_;
};

}  // namespace settings
