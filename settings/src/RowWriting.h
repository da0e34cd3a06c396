#pragma once
// A row's value in its stored form, written into the document.

#include "settings/IniDocument.h"
#include "settings/SettingsFile.h"

namespace settings::detail {

// Throws when a password cannot be protected: it is never stored in the clear.
void writeRow(IniDocument& document, const SettingRow& row, const SettingValue& value,
              PasswordProtector& protector);

}  // namespace settings::detail
