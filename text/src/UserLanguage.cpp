/*
 * Chooses between Chinese and English from the user's system settings. On Windows the user
 * interface language decides, elsewhere the locale variables do, and whatever is not recognised as
 * Chinese becomes English. The two deciding functions take their input as arguments, so they work
 * without touching the system.
 */
#include "text/UserLanguage.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace text {

#ifndef _WIN32
namespace {

// The view points into the environment's own storage, so it must be used before the variable is
// changed.
std::optional<std::string_view> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

}  // namespace
#endif

Language languageOfLocale(std::optional<std::string_view> lcAll, std::optional<std::string_view> lcMessages,
                          std::optional<std::string_view> lang)
{
    for (const std::optional<std::string_view>& name : {lcAll, lcMessages, lang}) {
        // A variable set to nothing counts as unset. The first one with content decides alone:
        // LC_ALL=C gives English even when LANG is zh_CN.
        if (!name || name->empty()) continue;
        // The size test comes first so that index 2 exists; "zh" and "zh_TW" match, "zho" does
        // not.
        const bool chinese = name->starts_with("zh") &&
                             (name->size() == 2 || (*name)[2] == '_' || (*name)[2] == '-' || (*name)[2] == '.' ||
                              (*name)[2] == '@');
        return chinese ? Language::Chinese : Language::English;
    }
    return Language::English;
}

Language languageOfWindowsLanguageId(std::uint16_t languageId)
{
    // PRIMARYLANGID: the low ten bits; LANG_CHINESE is 0x04.
    constexpr std::uint16_t kPrimaryMask = 0x3ff;
    constexpr std::uint16_t kChinese = 0x04;
    // 0x0804 and 0x0C04 both leave 0x004 under the mask, so the region plays no part.
    return (languageId & kPrimaryMask) == kChinese ? Language::Chinese : Language::English;
}

Language userLanguage()
{
#ifdef _WIN32
    return languageOfWindowsLanguageId(static_cast<std::uint16_t>(GetUserDefaultUILanguage()));
#else
    return languageOfLocale(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"));
#endif
}

}  // namespace text
