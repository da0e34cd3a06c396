// The Windows side of the settings file: DPAPI, UTF-16 paths from the
// executable's own location, file attributes and folder access rights.

#include "settings/SettingsEditor.h"
#include "settings/SettingsFile.h"

#include "testsupport/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/Wine.h"

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>
#include <aclapi.h>
#include <sddl.h>

namespace settings {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::readBytes;
using testsupport::writeBytes;
namespace fs = std::filesystem;

// Indexes into the loaded values; row 0 is the IP. As a load stops at the first row it cannot
// open, the index of that row is also the number of values returned.
constexpr std::size_t passwordRow = 1, newPasswordRow = 2;

// Asks for the size first, then converts. The first length counts the closing null and the second
// does not, so the resize drops it: 120 bytes give 161, then 160. CRYPT_STRING_NOCRLF keeps the
// text on one line, as a value in the settings file must be.
std::string base64(const std::string& bytes)
{
    DWORD length = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &length);
    std::string text(length, '\0');
    CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &length);
    text.resize(length);
    return text;
}

// The same two steps in reverse; binary output has no closing null, so the length reported is the
// number of bytes.
std::string unbase64(const std::string& text)
{
    DWORD length = 0;
    CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                         nullptr, &length, nullptr, nullptr);
    std::string bytes(length, '\0');
    CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                         reinterpret_cast<BYTE*>(bytes.data()), &length, nullptr, nullptr);
    bytes.resize(length);
    return bytes;
}

// The fixed seed gives the same bytes on each run and for each call with the same count, so a
// failure can be repeated.
std::string randomBytes(std::size_t count)
{
    std::mt19937 random(12345);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A value sealed for this user with a secret the tool never has, as a value
// from another account's or another computer's key looks to this one.
std::string sealedWithAnotherKey(const std::string& password)
{
    DATA_BLOB input{static_cast<DWORD>(password.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    // DPAPI mixes this secret into the sealing and needs the same one to open the blob. Opening it
    // without the secret fails, even for the same user on the same computer.
    std::string secret = "another user's key";
    DATA_BLOB entropy{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(secret.data())};
    DATA_BLOB output{};
    // On failure the empty string lacks the "enc:" mark, so the assertion at the start of the test
    // stops there. CRYPTPROTECT_UI_FORBIDDEN keeps a prompt from blocking an unattended run.
    if (!CryptProtectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output))
        return {};
    // Copied out before LocalFree, because DPAPI allocates the output and leaves the caller to
    // release it.
    const std::string blob(reinterpret_cast<const char*>(output.pbData), output.cbData);
    LocalFree(output.pbData);
    return "enc:dpapi:" + base64(blob);
}

TEST(DpapiProtector, ProtectedFormIsMarkedHidesThePasswordAndOpensAgain)
{
    const auto protector = makePlatformProtector();
    // Covers plain digits, non-ASCII text with a blank, characters that have a meaning in INI
    // files, and a length at which base64 would normally be wrapped.
    for (const std::string& password :
         std::vector<std::string>{"60281957", "新密码 123", "a=b;c&d", std::string(300, 'x')}) {
        SCOPED_TRACE(password);
        const std::string sealed = protector->protect(password);
        EXPECT_THAT(sealed, StartsWith("enc:dpapi:"));
        EXPECT_THAT(sealed, Not(HasSubstr(password)));
        EXPECT_EQ(sealed.find_first_of("\r\n"), std::string::npos) << "one line in the file";
        EXPECT_EQ(protector->unprotect(sealed), password);
    }
    EXPECT_EQ(protector->protect(""), "");
    EXPECT_EQ(protector->unprotect("plain text"), "plain text");
}

// Loads one config.ini in a temporary folder through the real DPAPI protector. folder is declared
// before file because file is built from it.
class WindowsSettingsFile : public ::testing::Test {
protected:
    LoadOutcome load() { return loadSettings(file.string(), *protector); }

    testsupport::TestFolder folder;
    fs::path file = folder / "config.ini";
    std::unique_ptr<PasswordProtector> protector = makePlatformProtector();
};

// stored is a function so that the sealing runs inside the test body, not while the list of
// parameters is being built.
struct ForeignCase {
    const char* name;
    std::function<std::string()> stored;
};

// GoogleTest finds this by its name and the argument's type; without it, a failure would show the
// struct as raw bytes.
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, since the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class ForeignPassword : public WindowsSettingsFile,
                        public ::testing::WithParamInterface<ForeignCase> {};

// newPass cannot be turned back: IP and pass keep their loaded values, the
// rest stays at the layout defaults, and the load leaves the file as it was.
TEST_P(ForeignPassword, FailsTheLoadAtItsRowAndWritesNothing)
{
    const std::string stored = GetParam().stored();
    ASSERT_THAT(stored, StartsWith("enc:"));
    const std::string content =
        "[IP]\r\nIP=1.2.3.4\r\n[pass]\r\n密码=plain\r\n新密码=" + stored + "\r\n[config]\r\n事件回调=x\r\n";
    writeBytes(file, content);

    const LoadOutcome outcome = load();
    EXPECT_TRUE(outcome.fileFound);
    EXPECT_TRUE(outcome.failed);
    // Two values, IP and pass: the load ended at row 2 without adding an entry for it.
    ASSERT_EQ(outcome.values.size(), newPasswordRow);
    EXPECT_EQ(outcome.values[0].text, "1.2.3.4");
    EXPECT_EQ(outcome.values[passwordRow].text, "plain");
    EXPECT_EQ(readBytes(file), content);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ForeignPassword,
    ::testing::Values(
        ForeignCase{"AnotherKey", [] { return sealedWithAnotherKey("secret"); }},
        // The DPAPI blob header with a master key this computer never had.
        ForeignCase{"AnotherComputer",
                    [] {
                        // The fixed part is 32 characters, eight whole base64 groups without
                        // padding, so the encoded random bytes can follow it directly and the
                        // whole still decodes.
                        return "enc:dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAA" + base64(randomBytes(120));
                    }},
        // One bit changed in the blob's signature, which ends it.
        ForeignCase{"Tampered",
                    [] {
                        const std::string sealed = makePlatformProtector()->protect("secret");
                        // "enc:dpapi:" is 10 characters long, so the rest is the pure base64 text.
                        std::string blob = unbase64(sealed.substr(10));
                        blob[blob.size() - 5] ^= 0x01;
                        return "enc:dpapi:" + base64(blob);
                    }},
        ForeignCase{"Truncated",
                    [] {
                        const std::string sealed = makePlatformProtector()->protect("secret");
                        // Twelve characters are three whole base64 groups. The remainder is still
                        // valid base64, so the failure comes from the shortened blob and not from
                        // the decoding.
                        return sealed.substr(0, sealed.size() - 12);
                    }},
        ForeignCase{"NotBase64", [] { return std::string("enc:dpapi:***"); }},
        // A file written by the Linux build: libsodium, which Windows never reads.
        ForeignCase{"FromLinux", [] { return "enc:sodium:" + base64(randomBytes(46)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Opened on Windows, a file from the Linux build cannot give its passwords
// back. The window's close keeps them as stored, and stores a password typed
// again with DPAPI.
TEST_F(WindowsSettingsFile, ALinuxFileKeepsItsPasswordsUntilOneIsTypedAgain)
{
    const std::string sodium = "enc:sodium:" + base64(randomBytes(46));
    writeBytes(file, "[IP]\nIP=10.0.0.9\n[pass]\n密码=" + sodium + "\n新密码=" + sodium +
                         "\n[config]\n事件回调=http://e\n");
    // The window's fields; it shows no switches.
    std::map<std::string, std::string> shown;
    // The editor reads the window through these two functions. A control that was never filled
    // reads as empty text, because the map's operator[] creates the entry; nullopt for switches
    // says that the window has none.
    SettingsEditor editor(*protector,
                          {[&](const std::string& control) -> std::optional<std::string> { return shown[control]; },
                           [](const std::string&) -> std::optional<bool> { return std::nullopt; }});
    const LoadOutcome outcome = load();
    ASSERT_TRUE(outcome.failed);
    // Row 1 is the first sealed row, so only the IP was loaded and both passwords remain unread.
    EXPECT_EQ(outcome.values.size(), passwordRow);
    applyLoadedSettings(outcome, {[&](const std::string& control, const std::string& text) { shown[control] = text; },
                                  [](const std::string&, bool) {}});
    // Must come after the fields are filled and before the typing below, so that the new password
    // counts as a change since the load.
    editor.markLoaded();

    shown["pass"] = "typed again";
    ASSERT_TRUE(editor.save(file.string()));
    const std::string saved = readBytes(file);
    // The leading "\n" ties the match to the start of a line. Without it the text could also match
    // inside the 新密码 line, whose key ends in the same characters.
    EXPECT_THAT(saved, HasSubstr("\n密码=enc:dpapi:"));
    EXPECT_THAT(saved, HasSubstr("\n新密码=" + sodium + "\n")) << "never read, so kept";
    EXPECT_THAT(saved, HasSubstr("\n事件回调=http://e\n"));
    EXPECT_THAT(saved, HasSubstr("[IP]\nIP=10.0.0.9\n")) << "the file's own line ends stay";
    const LoadOutcome reloaded = load();
    ASSERT_TRUE(reloaded.failed) << "the new password is still the Linux one";
    // One row further than the first load: pass now opens with DPAPI, and the load stops at
    // newPass instead.
    ASSERT_EQ(reloaded.values.size(), newPasswordRow);
    EXPECT_EQ(reloaded.values[passwordRow].text, "typed again");
}

// Sets a folder's access list from its SDDL text.
bool setFolderAccess(const fs::path& folder, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // A modifiable copy, since SetNamedSecurityInfoW takes the name as a non-const pointer.
    std::wstring name = folder.wstring();
    // The protected flag cuts off entries inherited from the parent folder, which could otherwise
    // still grant write access.
    const DWORD status = SetNamedSecurityInfoW(
        name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, dacl, nullptr);
    // dacl points into the descriptor, so the descriptor may be released only after the call that
    // uses the list.
    LocalFree(descriptor);
    return status == ERROR_SUCCESS;
}

TEST_F(WindowsSettingsFile, AFolderNobodyMayWriteToRefusesTheSave)
{
    const fs::path locked = folder / "只读文件夹";
    fs::create_directory(locked);
    // Everyone may read and list the folder; nobody may add to it.
    ASSERT_TRUE(setFolderAccess(locked, L"D:P(A;OICI;GRGX;;;WD)"));
    // Gives full access back however the test ends, including a failed assertion or a skip. Locals
    // are destroyed before the fixture, so the folder is open again when TestFolder deletes it.
    struct Unlock {
        fs::path folder;
        ~Unlock() { setFolderAccess(folder, L"D:P(A;OICI;GA;;;WD)"); }
    } unlock{locked};

    // Tries first whether the access list has any effect for this user. If the file can be
    // created, a refused save cannot be expected: the probe is deleted, and the test is skipped
    // under Wine and fails elsewhere.
    const fs::path probe = locked / "probe";
    const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        DeleteFileW(probe.c_str());
        if (testsupport::runningUnderWine())
            GTEST_SKIP() << "Wine turns a folder's access list into Unix permission bits, and the "
                            "Unix root user it runs as here is held to none of them";
        FAIL() << "the folder's access list let a file be created";
    }

    std::vector<SettingValue> values(settingRows().size());
    values[passwordRow].text = "secret";
    EXPECT_FALSE(saveSettings((locked / "config.ini").string(), values, *protector));
    // The refused save must not leave a partial or temporary file behind either.
    EXPECT_TRUE(fs::is_empty(locked));
}

// The executable in a folder with a Chinese name finds, writes and reads its
// settings file there: UTF-16 paths from GetModuleFileNameW to the file calls.
TEST(ConfigPathOnWindows, BesideAnExecutableInAChineseFolder)
{
    testsupport::TestFolder root;
    const fs::path folder = root / "回调 设置工具";
    fs::create_directory(folder);
    // The probe program is expected beside the test executable; it is copied under a Chinese name
    // so that both the folder and the file name need UTF-16.
    const fs::path probe = fs::path(executablePath()).parent_path() / "config_path_probe.exe";
    ASSERT_TRUE(fs::is_regular_file(probe)) << probe;
    fs::copy_file(probe, folder / "探针.exe");

    // The quotes are needed because the folder name contains a blank. The string is not const
    // because CreateProcessW may write to the command line it is given.
    std::wstring command = L"\"" + (folder / "探针.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The working folder is root, one level above the executable, so a settings path taken from
    // the working folder would show up in the last check.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               root.path().c_str(), &startup, &process));
    // After 30 seconds the test goes on regardless; a process still running reports STILL_ACTIVE
    // (259), which fails the comparison with 0.
    WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u);

    const fs::path config = folder / "config.ini";
    // Taken as UTF-8, the encoding the result file is compared in, and copied into a std::string
    // because char8_t text does not convert to one by itself.
    const std::u8string expected = config.u8string();
    EXPECT_EQ(readBytes(folder / "probe-result.txt"),
              std::string(expected.begin(), expected.end()) + "\nsaved\n探针密码-1\n");
    EXPECT_THAT(readBytes(config), HasSubstr("密码=enc:dpapi:"));
    EXPECT_FALSE(fs::exists(root / "config.ini")) << "not in the working folder";
}

}  // namespace
}  // namespace settings
