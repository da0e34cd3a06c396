#pragma once
// What a setting would send, without sending it: for showing a run before it is made.

#include "fleet/SettingNames.h"

#include "commands/SettingCommands.h"

#include <optional>
#include <string>

namespace fleet {

struct PlannedRequest {
    // The request as the device client would write it, passwords in the body
    // shown as "***" (the header keeps the real body's length); unset when
    // the command would stop before sending.
    std::optional<std::string> text;
    std::string problem;  // why nothing would be sent
};

// The request of `setting` to the terminal whose IP and password `fields` hold.
PlannedRequest planRequest(const SettingName& setting, const commands::FieldValues& fields);

}  // namespace fleet
