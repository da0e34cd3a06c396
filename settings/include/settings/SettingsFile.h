#pragma once
// config.ini: the thirteen settings rows, their load and their save (where the
// file lives: ConfigLocation.h). Plain C++ on UTF-8 strings.

#include "settings/ConfigLocation.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace settings {

inline constexpr const char* msgConfigError = "读取配置异常，请删除配置后重新配置";

enum class RowKind { Text, Password, Switch };

struct SettingRow {
    const char* section;
    const char* key;
    const char* control;  // objectName of the window control
    RowKind kind;
};

// The thirteen rows, in the order both the load and the save handle them.
const std::array<SettingRow, 13>& settingRows();

// One row's value: the field text for Text and Password rows, the box state for Switch rows.
struct SettingValue {
    std::string text;
    bool checked = true;
    // The save leaves the stored line as it is: for a row the caller does not
    // show, or a password it could not open and so cannot write back.
    bool keepStored = false;
};

// Turns a password into the stored protected form and back.
class PasswordProtector {
public:
    virtual ~PasswordProtector() = default;
    // Throws std::runtime_error when the password cannot be protected; the
    // save then fails rather than store it in the clear.
    virtual std::string protect(const std::string& password) = 0;
    // nullopt when a protected value cannot be turned back; a value not in the
    // protected form is returned as the password itself.
    virtual std::optional<std::string> unprotect(const std::string& stored) = 0;
};

// DPAPI on Windows; elsewhere libsodium with a per-user key in the user's
// configuration folder (see SodiumPasswordProtector.h).
std::unique_ptr<PasswordProtector> makePlatformProtector();

struct LoadOutcome {
    bool fileFound = false;  // false: no file, nothing loaded, no message
    bool failed = false;     // true: show msgConfigError
    // Values for rows [0, values.size()); later rows keep their layout defaults.
    std::vector<SettingValue> values;
    // Controls of the passwords that cannot be turned back (saved by another
    // user or on another computer); their values are left empty.
    std::vector<std::string> unopenedPasswords;
};

enum class UnopenedPassword {
    StopLoading,  // the window: the rows from the failing one on keep their defaults
    LoadTheRest,  // a batch run: only terminals that need that password fail
};

LoadOutcome loadSettings(const std::string& path, PasswordProtector& protector,
                         UnopenedPassword unopened = UnopenedPassword::StopLoading);

// Where loaded values go, by control name: the window's fields or a batch run's field map.
struct FieldTarget {
    std::function<void(const std::string& control, const std::string& text)> setText;
    std::function<void(const std::string& control, bool checked)> setChecked;
};

// Hands every loaded value to its control: a switch's state, the text of the
// others. Unopened passwords are not handed over.
void applyLoadedSettings(const LoadOutcome& loaded, const FieldTarget& target);

// Writes every row not marked keepStored, whatever the file holds: for files
// made from scratch. A window saves through SettingsEditor (SettingsEditor.h),
// which writes only what it changed.
// values holds one entry per row. Returns false (file unchanged) on any failure.
// Every line but those of the rows written stays as it was.
// The file is replaced whole: a temporary file beside it, flushed, renamed over it.
// A missing folder is made first (on POSIX readable by the user only).
bool saveSettings(const std::string& path, const std::vector<SettingValue>& values,
                  PasswordProtector& protector);

}  // namespace settings
