#include "fleet/UserLanguage.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fleet {

Language languageOfLocale(std::string_view locale)
{
    const bool chinese = locale.starts_with("zh") && (locale.size() == 2 || locale[2] == '_' || locale[2] == '-' ||
                                                      locale[2] == '.' || locale[2] == '@');
    return chinese ? Language::Chinese : Language::English;
}

Language userLanguage()
{
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese : Language::English;
#else
    // The order in which the C library looks for the messages' locale.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return languageOfLocale(value);
    }
    return Language::English;
#endif
}

}  // namespace fleet
