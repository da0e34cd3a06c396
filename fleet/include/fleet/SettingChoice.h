#pragma once
// Which settings can go out: the rule the command line and the batch window
// share for leaving a setting out.

#include "fleet/SettingNames.h"
#include "fleet/TerminalRun.h"

#include <string>
#include <vector>

namespace fleet {

// True when the setting's value field is not empty. A stored password that
// cannot be opened (listed by control in `unopenedPasswords`) counts as a
// value: whoever needs it is refused later, with the reason.
bool settingHasValue(const SettingName& setting, const FieldMap& fields,
                     const std::vector<std::string>& unopenedPasswords);

}  // namespace fleet
