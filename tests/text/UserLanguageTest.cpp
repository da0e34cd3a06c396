// Which language the user reads: the locale's rule on Linux, the display
// language on Windows, and the one not disturbing the other.

#include "text/UserLanguage.h"

#include "testsupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace text {
namespace {

using L = Language;
constexpr std::nullopt_t unset = std::nullopt;

TEST(UserLanguageTest, LocaleNamesAndTheirPrecedence)
{
    const struct {
        std::optional<std::string_view> lcAll, lcMessages, lang;
        Language language;
    } cases[] = {
        {unset, unset, "zh_CN.UTF-8", L::Chinese},
        {unset, unset, "zh_TW.Big5", L::Chinese},
        {unset, unset, "zh_CN.GB18030", L::Chinese},
        {unset, unset, "zh", L::Chinese},
        {unset, unset, "zh-Hans", L::Chinese},
        {unset, unset, "zh_SG@pinyin", L::Chinese},
        {unset, unset, "en_US.UTF-8", L::English},
        {unset, unset, "C.UTF-8", L::English},
        {unset, unset, "C", L::English},
        {unset, unset, "POSIX", L::English},
        {unset, unset, "zu_ZA.UTF-8", L::English},
        {unset, unset, "zhx", L::English},
        {unset, unset, unset, L::English},
        {unset, unset, "", L::English},
        // LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
        {"en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", L::English},
        {"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", L::Chinese},
        {unset, "zh_CN.UTF-8", "en_US.UTF-8", L::Chinese},
        {unset, "C", "zh_CN.UTF-8", L::English},
        {"", "", "zh_CN.UTF-8", L::Chinese},
        {"", "en_GB", "zh_CN.UTF-8", L::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageOfLocale(c.lcAll, c.lcMessages, c.lang), c.language)
            << c.lcAll.value_or("(unset)") << " " << c.lcMessages.value_or("(unset)") << " " << c.lang.value_or("(unset)");
    }
}

TEST(UserLanguageTest, WindowsLanguageIdentifiers)
{
    const struct {
        std::uint16_t id;
        Language language;
    } cases[] = {
        {0x0804, L::Chinese},  // zh-CN
        {0x0404, L::Chinese},  // zh-TW
        {0x0c04, L::Chinese},  // zh-HK
        {0x1004, L::Chinese},  // zh-SG
        {0x7804, L::Chinese},  // zh
        {0x0409, L::English},  // en-US
        {0x0411, L::English},  // ja-JP
        {0x0407, L::English},  // de-DE
        {0x0000, L::English},
    };
    for (const auto& c : cases) EXPECT_EQ(languageOfWindowsLanguageId(c.id), c.language) << std::hex << c.id;
}

// Keeps the process's locale variables as they were.
class LocaleVariables : public ::testing::Test {
protected:
    void setVariable(const char* name, const char* value) { environment_.set(name, value); }

private:
    testsupport::ScopedEnvironment environment_;
};

#ifdef _WIN32
// On Windows the display language decides; locale variables a Unix-style
// shell may have set do not.
TEST_F(LocaleVariables, WindowsFollowsTheDisplayLanguage)
{
    const Language display = languageOfWindowsLanguageId(static_cast<std::uint16_t>(GetUserDefaultUILanguage()));
    for (const char* value : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
        setVariable("LC_ALL", value);
        setVariable("LANG", value);
        EXPECT_EQ(userLanguage(), display) << value;
    }
}
#else
TEST_F(LocaleVariables, LinuxFollowsTheLocaleVariables)
{
    setVariable("LC_ALL", nullptr);
    setVariable("LC_MESSAGES", nullptr);
    setVariable("LANG", "zh_CN.UTF-8");
    EXPECT_EQ(userLanguage(), Language::Chinese);
    setVariable("LC_MESSAGES", "en_US.UTF-8");
    EXPECT_EQ(userLanguage(), Language::English);
    setVariable("LC_ALL", "zh_TW.UTF-8");
    EXPECT_EQ(userLanguage(), Language::Chinese);
}
#endif

}  // namespace
}  // namespace text
