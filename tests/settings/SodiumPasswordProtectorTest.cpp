/*
 * Runs SodiumPasswordProtector against real key files below a temporary folder and checks both the
 * sealed text and the permissions on disk. Tests on SodiumProtectorTest build their protectors
 * through make(), so several instances share one key folder, as successive runs of the program
 * would. A value sealed by one instance and opened by another shows that the key came from the
 * file and not from memory. The DefaultKeyFolder tests instead change HOME and XDG_CONFIG_HOME for
 * the whole process, and put the saved values back after each case.
 */
#include "settings/SodiumPasswordProtector.h"

#include "testsupport/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace settings {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

class SodiumProtectorTest : public ::testing::Test {
protected:
    // Builds a new protector on the shared key folder without creating that folder, so a test can
    // still check when the key first appears.
    SodiumPasswordProtector make(const std::string& machine = "machine-a")
    {
        return SodiumPasswordProtector(keyFolder.string(), machine);
    }

    // Declaration order matters: keyFolder is built from home, and keyFile from keyFolder. Neither
    // path exists on disk when a test starts.
    testsupport::TestFolder home;
    fs::path keyFolder = home / ".config" / "CallbackSetup";
    fs::path keyFile = keyFolder / SodiumPasswordProtector::keyFileName;
};

TEST_F(SodiumProtectorTest, ProtectedFormIsMarkedHidesThePasswordAndOpensAgain)
{
    SodiumPasswordProtector protector = make();
    const std::string first = protector.protect("60281957");
    const std::string second = protector.protect("60281957");
    EXPECT_THAT(first, StartsWith("enc:sodium:"));
    EXPECT_THAT(first, Not(HasSubstr("60281957")));
    EXPECT_NE(first, second);  // a fresh nonce every time

    // Another instance on the same key and computer, as in the next run.
    SodiumPasswordProtector nextRun = make();
    EXPECT_EQ(nextRun.unprotect(first), "60281957");
    EXPECT_EQ(nextRun.unprotect(second), "60281957");
    // Blanks inside and at the end, and bytes outside ASCII, must survive the round trip
    // unchanged.
    EXPECT_EQ(nextRun.unprotect(nextRun.protect("密码 with blanks ")), "密码 with blanks ");
}

// Text without the exact mark is returned as it is. The near misses "enc" and "ENC:sodium:x" show
// that the mark must be complete and in lower case.
TEST_F(SodiumProtectorTest, PlainValuesStandForThemselves)
{
    SodiumPasswordProtector protector = make();
    for (const char* plain : {"", "60281957", "enc", "ENC:sodium:x", "明文"})
        EXPECT_EQ(protector.unprotect(plain), plain);
    EXPECT_EQ(protector.protect(""), "");  // nothing to hide, no key needed
    // Checks the parent .config, not just the key folder, so even a half-made path would be
    // noticed.
    EXPECT_FALSE(fs::exists(home / ".config"));
}

TEST_F(SodiumProtectorTest, KeyIsCreatedOnFirstProtectForThisUserOnly)
{
    SodiumPasswordProtector protector = make();
    // Carries the mark, so it is treated as sealed; with no key the answer is nullopt, not the
    // text itself.
    EXPECT_EQ(protector.unprotect("enc:sodium:AAAA"), std::nullopt);
    EXPECT_FALSE(fs::exists(keyFolder)) << "opening never creates a key";

    protector.protect("x");
    EXPECT_EQ(fs::status(keyFile).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::file_size(keyFile), 32u);
    EXPECT_EQ(fs::status(keyFolder).permissions(), fs::perms(0700));
    // Nothing existed below home before protect, so .config was created by the same call and must
    // be just as private as the folder inside it.
    EXPECT_EQ(fs::status(home / ".config").permissions(), fs::perms(0700));
    // No temporary file stays beside the key.
    EXPECT_EQ(std::distance(fs::directory_iterator(keyFolder), fs::directory_iterator()), 1);
}

TEST_F(SodiumProtectorTest, KeyOthersCanReadIsNotUsedAndTheNextProtectReplacesIt)
{
    const std::string sealed = make().protect("secret");
    const std::string oldKey = testsupport::readBytes(keyFile);
    // 0644 adds read access for group and others to the 0600 the key was created with. The content
    // stays intact, so the mode alone makes unprotect refuse it.
    fs::permissions(keyFile, fs::perms(0644));

    SodiumPasswordProtector protector = make();
    EXPECT_EQ(protector.unprotect(sealed), std::nullopt);
    const std::string resealed = protector.protect("secret");
    EXPECT_NE(testsupport::readBytes(keyFile), oldKey);
    EXPECT_EQ(fs::status(keyFile).permissions(), fs::perms(0600));
    // A third instance reads the replaced file, which proves that the new key was stored and not
    // just held by the instance that sealed.
    EXPECT_EQ(make().unprotect(resealed), "secret");
}

TEST_F(SodiumProtectorTest, KeyFileOfTheWrongSizeIsNotUsed)
{
    fs::create_directories(keyFolder);
    testsupport::writeBytes(keyFile, "short");
    // The mode is correct here, so the size is the one thing wrong with this key file.
    fs::permissions(keyFile, fs::perms(0600));
    SodiumPasswordProtector protector = make();
    const std::string sealed = protector.protect("secret");
    EXPECT_EQ(fs::file_size(keyFile), 32u);
    EXPECT_EQ(make().unprotect(sealed), "secret");
}

// Eight instances race to create the missing key. If two of them sealed with different keys, the
// single reader at the end could not open every value.
TEST_F(SodiumProtectorTest, SimultaneousFirstSavesAgreeOnOneKey)
{
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element; no lock is needed. The index is captured by value because the loop goes on
    // changing it.
    std::vector<std::string> sealed(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&, i] { sealed[i] = make().protect("p" + std::to_string(i)); });
    for (std::thread& thread : threads)
        thread.join();

    SodiumPasswordProtector reader = make();
    for (std::size_t i = 0; i < sealed.size(); ++i)
        EXPECT_EQ(reader.unprotect(sealed[i]), "p" + std::to_string(i));
}

TEST_F(SodiumProtectorTest, NoKeyFolderMeansNoProtection)
{
    SodiumPasswordProtector protector("", "machine-a");
    EXPECT_THROW(protector.protect("secret"), std::runtime_error);
    // A file stands where the folder should be.
    testsupport::writeBytes(home / "blocked", "");
    // The parent of this folder is a regular file, so the folder cannot be created. The save must
    // then throw rather than hand back the password unsealed.
    SodiumPasswordProtector blocked((home / "blocked" / "CallbackSetup").string(), "machine-a");
    EXPECT_THROW(blocked.protect("secret"), std::runtime_error);
}

// The user's configuration folder comes from XDG_CONFIG_HOME when it is an
// absolute path, else from HOME.
struct FolderCase {
    const char* name;
    bool setXdg;
    const char* xdgRelative;  // under the test folder; nullptr for a relative value
    const char* expected;     // under the test folder
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// Environment variables belong to the whole process, so the values found set before a case are
// kept and restored after it.
class DefaultKeyFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override
    {
        // The values are copied into strings because the pointer from getenv may stop being valid
        // once setenv changes the variable.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    testsupport::TestFolder folder;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(DefaultKeyFolder, FollowsTheEnvironment)
{
    const FolderCase& c = GetParam();
    ::setenv("HOME", (folder / "home").c_str(), 1);
    // Three situations: variable absent, absolute path below the test folder, or a relative value.
    // xdgRelative is looked at only when setXdg is true.
    if (!c.setXdg)
        ::unsetenv("XDG_CONFIG_HOME");
    else if (c.xdgRelative)
        ::setenv("XDG_CONFIG_HOME", (folder / c.xdgRelative).c_str(), 1);
    else
        ::setenv("XDG_CONFIG_HOME", "relative/config", 1);

    EXPECT_EQ(fs::path(SodiumPasswordProtector::defaultKeyFolder()), folder / c.expected);
    // Goes through the factory as well, so the default folder is shown to be the one where a key
    // is really written.
    makePlatformProtector()->protect("secret");
    EXPECT_TRUE(fs::is_regular_file(folder / c.expected / SodiumPasswordProtector::keyFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Environment, DefaultKeyFolder,
    ::testing::Values(FolderCase{"Xdg", true, "xdg", "xdg/CallbackSetup"},
                      FolderCase{"NoXdg", false, nullptr, "home/.config/CallbackSetup"},
                      FolderCase{"RelativeXdg", true, nullptr, "home/.config/CallbackSetup"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace settings
