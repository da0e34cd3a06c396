// Where config.ini lives on POSIX: beside the executable when its folder is
// writable or already holds one, else in the user's configuration folder.

#include "settings/ConfigLocation.h"
#include "settings/SettingsFile.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace settings {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test and puts it back.
class ScopedVariable {
public:
    // Copies the old value before the change, because setenv may invalidate the pointer that
    // getenv returned. The name is kept as a pointer only and must outlive the object; the tests
    // pass literals. No value removes the variable, which is not the same as setting it to an
    // empty text.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would put the old value back a second time, perhaps after a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    // Empty when the variable was not set before, so that the destructor removes it again.
    std::optional<std::string> old_;
};

struct PlaceCase {
    const char* name;
    bool readOnlyFolder;
    bool configBeside;
    bool setXdg;
    const char* expected;  // under the test folder; "bin" is the executable's folder
};

// GoogleTest calls this to show the parameter in its messages; without it they would show the raw
// bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class ConfigPlace : public ::testing::TestWithParam<PlaceCase> {
protected:
    // GoogleTest makes a new fixture for each case, so no case sees the files or permissions of
    // another.
    testsupport::TestFolder folder;
};

TEST_P(ConfigPlace, FollowsTheFolderAndTheEnvironment)
{
    const PlaceCase& c = GetParam();
    // Permission bits do not hold root back: the folder would count as writable and the expected
    // place would be another.
    if (c.readOnlyFolder && ::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";

    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    testsupport::writeBytes(bin / "CallbackSetup", "");
    if (c.configBeside)
        testsupport::writeBytes(bin / "config.ini", "[IP]\nIP=10.0.0.1\n");
    // Must come after both files are written, since nothing can be created in the folder once its
    // mode is 0555.
    if (c.readOnlyFolder)
        fs::permissions(bin, fs::perms(0555));

    // Both variables point into the test folder, so the result does not depend on the user's real
    // settings. They stay in force until the end of the test, past the call below.
    const ScopedVariable home("HOME", (folder / "home").string());
    const ScopedVariable xdg("XDG_CONFIG_HOME",
                             c.setXdg ? std::optional<std::string>((folder / "xdg").string()) : std::nullopt);

    EXPECT_EQ(fs::path(configPathFor((bin / "CallbackSetup").string())), folder / c.expected);
}

// Each case crosses the folder's state with the environment. Writable has XDG_CONFIG_HOME set and
// still stays beside the executable: the variable matters only for a read-only folder without a
// config.ini. When it is unset, .config under HOME takes its place.
INSTANTIATE_TEST_SUITE_P(
    Folders, ConfigPlace,
    ::testing::Values(
        PlaceCase{"Writable", false, false, true, "bin/config.ini"},
        PlaceCase{"WritableWithConfig", false, true, false, "bin/config.ini"},
        PlaceCase{"ReadOnlyXdgSet", true, false, true, "xdg/callbacksetup/config.ini"},
        PlaceCase{"ReadOnlyXdgUnset", true, false, false, "home/.config/callbacksetup/config.ini"},
        // A portable copy set up once keeps its file, even where it cannot save.
        PlaceCase{"ReadOnlyWithConfig", true, true, true, "bin/config.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigPlaceSave, MakesTheMissingUserFolderForTheUserOnly)
{
    testsupport::TestFolder folder;
    // Neither xdg nor callbacksetup exists yet, so saving has to make two levels of folders.
    const fs::path file = folder / "xdg" / "callbacksetup" / "config.ini";
    // One value for each settings row, matched by position; the others stay empty.
    std::vector<SettingValue> values(settingRows().size());
    values[0].text = "10.0.0.2";

    // Passes passwords through unchanged, so the test does not depend on the platform's
    // protection.
    struct PlainText : PasswordProtector {
        std::string protect(const std::string& password) override { return password; }
        std::optional<std::string> unprotect(const std::string& stored) override { return stored; }
    } protector;
    ASSERT_TRUE(saveSettings(file.string(), values, protector));

    // An exact comparison with 0700: any right for the group or others fails, on the outer folder
    // as well as the inner.
    for (const fs::path& made : {folder / "xdg", file.parent_path()})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    const LoadOutcome loaded = loadSettings(file.string(), protector);
    ASSERT_TRUE(loaded.fileFound);
    EXPECT_EQ(loaded.values.at(0).text, "10.0.0.2");
}

}  // namespace
}  // namespace settings
