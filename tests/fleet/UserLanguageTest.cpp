// The user's language: Chinese for a Chinese locale only, and the first of
// the locale variables that is set decides.

#include "fleet/UserLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace fleet {
namespace {

// Checks the language choice in two steps: languageOfLocale on literal locale names, then
// userLanguage on the process environment. The second step is built only off Windows, where a
// guard object sets three variables for each row and puts the former values back before the next.
TEST(UserLanguageTest, ChineseLocalesOnly)
{
    const struct {
        const char* locale;
        Language language;
    } cases[] = {
        {"zh_CN.UTF-8", Language::Chinese}, {"zh_TW", Language::Chinese}, {"zh", Language::Chinese},
        {"zh-Hans", Language::Chinese},     {"zh_CN@pinyin", Language::Chinese},
        {"en_US.UTF-8", Language::English}, {"C", Language::English},     {"", Language::English},
        {"zha_CN", Language::English},      {"C.UTF-8", Language::English},
    };
    // "zha_CN" must give English, so a match on the first two letters alone would fail here.
    for (const auto& c : cases) EXPECT_EQ(languageOfLocale(c.locale), c.language) << c.locale;
}

#ifndef _WIN32

// The variables the C library reads for the messages' language, set for one case.
class LocaleVariables {
public:
    // A nullptr argument unsets the variable, while "" sets it to an empty value.
    LocaleVariables(const char* all, const char* messages, const char* lang)
    {
        for (const auto& [name, value] : {std::pair{"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}}) {
            // Copied into strings before the change, because setenv and unsetenv may invalidate
            // the pointer getenv returned.
            if (const char* was = std::getenv(name)) saved_.emplace_back(name, was);
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    // Clears all three first, so a variable that was unset before the case ends up unset again.
    ~LocaleVariables()
    {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    LocaleVariables(const LocaleVariables&) = delete;
    LocaleVariables& operator=(const LocaleVariables&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(UserLanguageTest, FirstLocaleVariableSetDecides)
{
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        Language language;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", Language::Chinese},
        {nullptr, nullptr, "en_US.UTF-8", Language::English},
        {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", Language::Chinese},
        {"en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", Language::English},
        {"zh_TW.UTF-8", nullptr, "C", Language::Chinese},
        {"", "", "zh_CN.UTF-8", Language::Chinese},  // set but empty counts as not set
        {nullptr, nullptr, nullptr, Language::English},
    };
    for (const auto& c : cases) {
        // Needs a name: an unnamed temporary would restore the environment before userLanguage()
        // reads it.
        const LocaleVariables variables(c.all, c.messages, c.lang);
        // In a failure message "-" marks an unset variable, and a set but empty one prints
        // nothing.
        EXPECT_EQ(userLanguage(), c.language) << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
                                              << (c.lang ? c.lang : "-");
    }
}

#endif

}  // namespace
}  // namespace fleet
