#pragma once
// Windows: the per-user data-protection service (DPAPI). Only the same user
// account on the same computer can turn a protected value back.

#include "settings/SettingsFile.h"

namespace settings {

class DpapiPasswordProtector : public PasswordProtector {
public:
    std::string protect(const std::string& password) override;
    std::optional<std::string> unprotect(const std::string& stored) override;
};

}  // namespace settings
