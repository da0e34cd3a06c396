#include "SettingLabel.h"

#include "fleet/ArrivalCheck.h"
#include "fleet/SettingNames.h"
#include "text/ConsoleText.h"

QString settingLabel(const std::string& name)
{
    if (name == fleet::kArrivalSetting) return QStringLiteral("回调到达");
    if (const fleet::SettingName* setting = fleet::findSetting(name))
        return QString::fromStdString(setting->command().label);
    return QString::fromStdString(text::escapeText(name, 100));
}
