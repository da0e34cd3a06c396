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

std::optional<int> windowSide(const IniDocument& document, const char* key)
{
    const std::optional<std::string> stored = document.value(section, key);
    if (!stored) return std::nullopt;
    const std::optional<std::int32_t> number = text::tryParseInteger(*stored);
    if (!number || *number < 1 || *number > maxSiteWindowSide) return std::nullopt;
    return *number;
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
        return true;
    });
}

}  // namespace settings
