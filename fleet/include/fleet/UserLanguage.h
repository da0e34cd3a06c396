#pragma once
// The language a program speaks to the person at this computer: Chinese for
// a Chinese locale (LC_ALL, LC_MESSAGES or LANG, the first one set, on Linux;
// the user's display language on Windows), English otherwise.

#include "fleet/Causes.h"

#include <string_view>

namespace fleet {

// Chinese for "zh", "zh_CN.UTF-8", "zh_TW", "zh-Hans"...; English for
// anything else, "C" and "" included.
Language languageOfLocale(std::string_view locale);

Language userLanguage();

}  // namespace fleet
