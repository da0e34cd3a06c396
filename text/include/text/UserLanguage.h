#pragma once
// The language the user reads: Chinese for a Chinese user, English for
// everyone else. Texts for people (a report's messages, the command line's
// output and help) are chosen by it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace text {

enum class Language { English, Chinese };

// The user's language: on Windows the user's display language
// (GetUserDefaultUILanguage), elsewhere the locale of messages, taken from
// LC_ALL, else LC_MESSAGES, else LANG (the first that is set and not empty).
Language userLanguage();

// The rule on its own. Chinese for a locale name "zh", "zh_CN.UTF-8",
// "zh_TW", "zh-Hans" and the like; English for anything else, "C" and none.
Language languageOfLocale(std::optional<std::string_view> lcAll, std::optional<std::string_view> lcMessages,
                          std::optional<std::string_view> lang);
// For a Windows language identifier (LANGID): Chinese when its primary
// language is Chinese (0x0804 zh-CN, 0x0404 zh-TW, 0x0C04 zh-HK, ...).
Language languageOfWindowsLanguageId(std::uint16_t languageId);

}  // namespace text
