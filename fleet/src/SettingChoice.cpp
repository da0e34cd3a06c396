#include "fleet/SettingChoice.h"

#include <algorithm>

namespace fleet {

bool settingHasValue(const SettingName& setting, const FieldMap& fields,
                     const std::vector<std::string>& unopenedPasswords)
{
    const std::string control = setting.valueControl;
    return !fields.text(control).empty() ||
           std::find(unopenedPasswords.begin(), unopenedPasswords.end(), control) != unopenedPasswords.end();
}

}  // namespace fleet
