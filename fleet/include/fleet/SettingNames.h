#pragma once
// The names the command line gives the nine settings, and where each one's
// values come from. Every name stands for one of the window's commands and
// sends exactly what its button sends.

#include "commands/SettingCommands.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

struct SettingName {
    const char* name;          // e.g. "task-result"
    const char* button;        // the window's button, for commands::commandForButton
    const char* valueControl;  // the field holding its URL (or the new password)
    bool hasBase64Switch;
    const char* base64Control;  // the switch's check box, when it has one

    const commands::SettingCommand& command() const;
};

// The nine names in the window's order: password, heartbeat, task,
// task-result, photo, event, qrcode, identify, portrait.
const std::vector<SettingName>& settingNames();
const SettingName* findSetting(std::string_view name);

// A list of settings, always in the window's order and each at most once.
using SettingList = std::vector<const SettingName*>;

// "heartbeat,task,task-result,photo,event,qrcode,identify": portrait only
// works on handheld terminals, and a password change only when asked for.
SettingList defaultSettings();

// Comma-separated names, or "all" (the eight URL settings, never the
// password). Names may come in any order; unknownName tells the first name
// that is none of the nine.
struct SettingListParse {
    SettingList settings;
    std::optional<std::string> unknownName;
};
SettingListParse parseSettingList(std::string_view list);

// Names joined with ", " for messages.
std::string joinNames(const SettingList& settings);

}  // namespace fleet
