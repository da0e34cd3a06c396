#include "fleet/SettingNames.h"

#include "text/Csv.h"

#include <algorithm>

namespace fleet {

const commands::SettingCommand& SettingName::command() const
{
    return commands::commandForButton(button);
}

const std::vector<SettingName>& settingNames()
{
    // Never destroyed: a worker that a stop-at-once left to finish its request
    // may still read it while the process ends.
    static const auto* const names = new std::vector<SettingName>{
        {"password", "setPassWord", "newPass", false, ""},
        {"heartbeat", "setHeart", "heartEdit", false, ""},
        {"task", "setTask", "TaskInterfaceEdit", false, ""},
        {"task-result", "setProcessResult", "TaskProcessingResultsEdit", false, ""},
        {"photo", "setImgRegCallBack", "ImgRegCallBackEdit", true, "ImgBase64Enable"},
        {"event", "setEventCallBack", "eventCallBackEdit", false, ""},
        {"qrcode", "setQRCodeCallback", "QRCodeCallbackEdit", false, ""},
        {"identify", "setIdentifyCallBack", "IdentifyCallBackEdit", true, "identifyBase64Enable"},
        {"portrait", "setRegisterCallbackUrl", "RegisterCallbackUrlEdit", false, ""},
    };
    return *names;
}

const SettingName* findSetting(std::string_view name)
{
    for (const SettingName& setting : settingNames()) {
        if (name == setting.name) return &setting;
    }
    return nullptr;
}

namespace {

// The table is one vector, so address order is the window's order.
void normalize(SettingList& settings)
{
    std::sort(settings.begin(), settings.end());
    settings.erase(std::unique(settings.begin(), settings.end()), settings.end());
}


}  // namespace

SettingList defaultSettings()
{
    SettingList settings;
    for (const char* name : {"heartbeat", "task", "task-result", "photo", "event", "qrcode", "identify"})
        settings.push_back(findSetting(name));
    return settings;
}

SettingListParse parseSettingList(std::string_view list)
{
    SettingListParse parse;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view item =
            text::trimmedField(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (item == "all") {
            for (const SettingName& setting : settingNames()) {
                if (std::string_view(setting.name) != "password") parse.settings.push_back(&setting);
            }
        } else if (const SettingName* setting = findSetting(item)) {
            parse.settings.push_back(setting);
        } else {
            parse.unknownName = std::string(item);
            parse.settings.clear();
            return parse;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    normalize(parse.settings);
    return parse;
}

std::string joinNames(const SettingList& settings)
{
    std::string joined;
    for (const SettingName* setting : settings) {
        if (!joined.empty()) joined += ", ";
        joined += setting->name;
    }
    return joined;
}

}  // namespace fleet
