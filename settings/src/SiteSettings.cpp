#include "settings/SiteSettings.h"

#include "settings/IniDocument.h"

#include "IniFileEdit.h"

#include "text/FileBytes.h"
#include "text/IntegerConversion.h"

namespace settings {

namespace {

constexpr const char* section = "Site";
constexpr const char* listFileKey = "ListFile";
constexpr const char* widthKey = "Width";
constexpr const char* heightKey = "Height";
constexpr const char* listSplitKey = "ListSplit";
constexpr const char* detailsSplitKey = "DetailsSplit";
constexpr const char* settingsShownKey = "SettingsShown";
constexpr const char* lastFolderKey = "LastFolder";
constexpr const char* canaryKey = "Canary";
constexpr const char* haltOnKey = "HaltOn";
constexpr const char* haltPercentKey = "HaltAtPercent";

std::optional<int> windowSide(const IniDocument& document, const char* key)
{
    const std::optional<std::string> stored = document.value(section, key);
    if (!stored) return std::nullopt;
    const std::optional<std::int32_t> number = text::tryParseInteger(*stored);
    if (!number || *number < 1 || *number > maxSiteWindowSide) return std::nullopt;
    return *number;
}

// "640,360": two pane sizes; a folded pane is 0.
std::optional<std::vector<int>> split(const IniDocument& document, const char* key)
{
    const std::optional<std::string> stored = document.value(section, key);
    if (!stored) return std::nullopt;
    const std::size_t comma = stored->find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::vector<int> sizes;
    for (const std::string& part : {stored->substr(0, comma), stored->substr(comma + 1)}) {
        const std::optional<std::int32_t> number = text::tryParseInteger(part);
        if (!number || *number < 0 || *number > maxSiteWindowSide) return std::nullopt;
        sizes.push_back(*number);
    }
    return sizes;
}

std::string splitText(const std::vector<int>& sizes)
{
    std::string text;
    for (const int size : sizes) {
        if (!text.empty()) text += ',';
        text += std::to_string(size);
    }
    return text;
}

std::optional<int> percent(const IniDocument& document, const char* key)
{
    const std::optional<std::string> stored = document.value(section, key);
    if (!stored) return std::nullopt;
    const std::optional<std::int32_t> number = text::tryParseInteger(*stored);
    if (!number || *number < 0 || *number > 100) return std::nullopt;
    return *number;
}

std::optional<bool> flag(const IniDocument& document, const char* key)
{
    const std::optional<std::string> stored = document.value(section, key);
    if (stored == "1") return true;
    if (stored == "0") return false;
    return std::nullopt;
}

}  // namespace

SiteSettings loadSiteSettings(const std::string& path)
{
    SiteSettings site;
    if (path.empty()) return site;
    try {
        const std::optional<std::string> bytes = text::readFileBytes(text::pathFromUtf8(path));
        if (!bytes) return site;
        const IniDocument document = IniDocument::fromFileBytes(*bytes);
        site.listFile = document.value(section, listFileKey);
        site.width = windowSide(document, widthKey);
        site.height = windowSide(document, heightKey);
        site.listSplit = split(document, listSplitKey);
        site.detailsSplit = split(document, detailsSplitKey);
        site.settingsShown = flag(document, settingsShownKey);
        site.lastFolder = document.value(section, lastFolderKey);
        site.canary = flag(document, canaryKey);
        site.haltOn = flag(document, haltOnKey);
        site.haltPercent = percent(document, haltPercentKey);
    } catch (const std::exception&) {
        return SiteSettings{};
    }
    return site;
}

bool saveSiteSettings(const std::string& path, const SiteSettings& site)
{
    return editIniFile(path, [&](IniDocument& document) {
        if (site.listFile) document.setValue(section, listFileKey, *site.listFile);
        if (site.width) document.setValue(section, widthKey, std::to_string(*site.width));
        if (site.height) document.setValue(section, heightKey, std::to_string(*site.height));
        if (site.listSplit) document.setValue(section, listSplitKey, splitText(*site.listSplit));
        if (site.detailsSplit) document.setValue(section, detailsSplitKey, splitText(*site.detailsSplit));
        if (site.settingsShown) document.setValue(section, settingsShownKey, *site.settingsShown ? "1" : "0");
        if (site.lastFolder) document.setValue(section, lastFolderKey, *site.lastFolder);
        if (site.canary) document.setValue(section, canaryKey, *site.canary ? "1" : "0");
        if (site.haltOn) document.setValue(section, haltOnKey, *site.haltOn ? "1" : "0");
        if (site.haltPercent) document.setValue(section, haltPercentKey, std::to_string(*site.haltPercent));
        return true;
    });
}

}  // namespace settings
