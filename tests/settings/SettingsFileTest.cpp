/*
 * Saves settings to an actual config.ini in a temporary folder, loads them back, and checks both
 * the returned values and the bytes on disk. Values travel as a vector with one entry per row of
 * settingRows(), in the same order, so a test addresses a setting by its row index. The fixture
 * holds the file path and the password protector that its load and save helpers share.
 * Parameterized suites derived from it run one body over many stored forms, lengths, unreadable
 * passwords and obstacles to saving. Tests that rely on permission bits, file size limits or a
 * chosen key folder are built only outside Windows.
 */
#include "settings/SettingsFile.h"
#ifndef _WIN32
#include "settings/SodiumPasswordProtector.h"
#endif

#include "testsupport/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace settings {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::readBytes;
using testsupport::writeBytes;

// What this system's protector writes, and the line end of a new file.
#ifdef _WIN32
constexpr std::string_view protectedPrefix = "enc:dpapi:";
const std::string nl = "\r\n";
#else
constexpr std::string_view protectedPrefix = "enc:sodium:";
const std::string nl = "\n";
#endif

// Zero-based positions in settingRows(). They must follow that table: a row inserted before one of
// them shifts it, and the tests would then set and check the wrong setting.
constexpr std::size_t passRow = 1, newPassRow = 2, imgSwitchRow = 3, identifySwitchRow = 4,
                      eventRow = 9;

// Splits at this system's line end. A line end at the very end of the text adds no empty last
// line, so "a\nb\n" gives two entries where nl is "\n".
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(nl, start);
        // Without a further line end, end is npos and end - start is a huge count, which substr
        // limits to the rest of the text.
        result.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + nl.size();
    }
    return result;
}

// Every entry of the folder with its bytes (or "<folder>"), to show that a
// refused save changed nothing and left no temporary file behind.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    // Keyed by file name, so two snapshots compare equal whatever order the directory iterator
    // returns. Subfolders are not entered.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        entries[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : readBytes(entry.path());
    return entries;
}

// Each test gets its own fixture object, and with it new folders and a new protector, so no test
// sees a file written by another.
class SettingsFileTest : public ::testing::Test {
protected:
    std::vector<SettingValue> sampleValues() const
    {
        std::vector<SettingValue> values(settingRows().size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i].text = "值" + std::to_string(i) + " http://例子.cn/回调?a=1&b=2";
        values[0].text = "192.168.1.20";
        values[passRow].text = "60281957";
        values[newPassRow].text = "新密码123";
        // The two switches get opposite states, so a mix-up between them cannot go unnoticed.
        values[imgSwitchRow] = {"", false};
        values[identifySwitchRow] = {"", true};
        return values;
    }

    // Compares only the member that a row's kind uses: checked for a switch, text for the others.
    // It expects a load that found the file and did not fail.
    void expectLoaded(const LoadOutcome& outcome, const std::vector<SettingValue>& expected)
    {
        EXPECT_TRUE(outcome.fileFound);
        EXPECT_FALSE(outcome.failed);
        // Has to be an ASSERT, because the loop indexes both vectors. It leaves this helper only;
        // the calling test goes on.
        ASSERT_EQ(outcome.values.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (settingRows()[i].kind == RowKind::Switch)
                EXPECT_EQ(outcome.values[i].checked, expected[i].checked) << "row " << i;
            else
                EXPECT_EQ(outcome.values[i].text, expected[i].text) << "row " << i;
        }
    }

    LoadOutcome load() { return loadSettings(file.string(), protector); }
    bool save(const std::vector<SettingValue>& values)
    {
        return saveSettings(file.string(), values, protector);
    }

    testsupport::TestFolder folder;  // the executable's folder
    // Initialized from folder, so it must stay declared after it.
    std::filesystem::path file = folder / "config.ini";
#ifdef _WIN32
    std::unique_ptr<PasswordProtector> platformProtector = makePlatformProtector();
    // Lets the tests use protector the same way on both systems. The pointer above owns the object
    // and must be declared first.
    PasswordProtector& protector = *platformProtector;
#else
    testsupport::TestFolder home;  // the user's configuration folder, kept apart
    // The key folder lies inside home, so home must be declared first. Tests for unreadable
    // passwords build a second protector that differs from this one in folder or machine name.
    SodiumPasswordProtector protector{(home / "keys").string(), "machine-a"};
#endif
};

// Both rounds expect fileFound and failed to be false with no values at all, which sets a missing
// file apart from a file without our keys: that one gives a full set of defaults.
TEST_F(SettingsFileTest, NoFileOrAFolderInItsPlaceLoadsNothing)
{
    for (bool folderInPlace : {false, true}) {
        if (folderInPlace)
            std::filesystem::create_directory(file);
        const LoadOutcome outcome = load();
        EXPECT_FALSE(outcome.fileFound);
        EXPECT_FALSE(outcome.failed);
        EXPECT_TRUE(outcome.values.empty());
    }
}

TEST_F(SettingsFileTest, FileWithoutOurKeysLoadsRowDefaults)
{
    const std::vector<SettingValue> defaults(settingRows().size());  // empty text, checked
    // The second text has an IP key under a foreign section, which must not be taken for row 0.
    // The third has some of our sections but no keys in them.
    for (const char* content : {"", "; nothing\n[other]\nIP=1\n", "[IP]\n[pass]\n[config]\n"}) {
        SCOPED_TRACE(content);
        writeBytes(file, content);
        expectLoaded(load(), defaults);
    }
}

#ifndef _WIN32
TEST_F(SettingsFileTest, UnreadableFileLoadsLikeAnEmptyOne)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeBytes(file, "[IP]\nIP=1.2.3.4\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    expectLoaded(load(), std::vector<SettingValue>(settingRows().size()));
}
#endif

TEST_F(SettingsFileTest, MissingKeyLoadsEmptyTextNotTheLayoutDefault)
{
    std::vector<SettingValue> values = sampleValues();
    ASSERT_TRUE(save(values));
    std::string content = readBytes(file);
    const std::size_t start = content.find("事件回调=");
    ASSERT_NE(start, std::string::npos);
    // Removes the whole line including its '\n', hence the + 1. A '\r' before it goes too, so no
    // stray blank line is left on Windows.
    content.erase(start, content.find('\n', start) - start + 1);
    writeBytes(file, content);

    values[eventRow].text = "";
    expectLoaded(load(), values);
}

struct SwitchCase {
    const char* stored;
    bool checked;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

// Inherits the fixture and adds the parameter, so the body can use load() and file as a plain test
// does.
class SwitchReading : public SettingsFileTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchReading, UncheckedExactlyForAWholeNumberEqualToZero)
{
    // The same stored form goes into both switch rows, so both must read it alike.
    writeBytes(file, std::string("[Base64Enable]\n注册=") + GetParam().stored + "\n识别=" +
                         GetParam().stored + "\n");
    const LoadOutcome outcome = load();
    ASSERT_EQ(outcome.values.size(), settingRows().size());
    EXPECT_EQ(outcome.values[imgSwitchRow].checked, GetParam().checked);
    EXPECT_EQ(outcome.values[identifySwitchRow].checked, GetParam().checked);
}

// "00", "-0", "0x0" and "$0" all read as the number zero and uncheck. "0x10" is sixteen, and
// "true", "false" and the empty text are not numbers, so all of these stay checked. The tests are
// named by index because a test name may not contain characters such as '$' or '-'.
INSTANTIATE_TEST_SUITE_P(Values, SwitchReading,
                         ::testing::Values(SwitchCase{"1", true}, SwitchCase{"0", false},
                                           SwitchCase{"00", false}, SwitchCase{"-0", false},
                                           SwitchCase{"0x0", false}, SwitchCase{"$0", false},
                                           SwitchCase{"2", true}, SwitchCase{"-1", true},
                                           SwitchCase{"0x10", true}, SwitchCase{"true", true},
                                           SwitchCase{"false", true}, SwitchCase{"", true}),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST_F(SettingsFileTest, SwitchesAreStoredAsOneAndZero)
{
    ASSERT_TRUE(save(sampleValues()));
    // Matching both lines in one piece also proves that they are adjacent, in row order and
    // directly under their section.
    EXPECT_THAT(readBytes(file), HasSubstr("[Base64Enable]" + nl + "注册=0" + nl + "识别=1" + nl));
}

struct LengthCase {
    const char* name;
    std::string stored;
    std::string loaded;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class LongValues : public SettingsFileTest, public ::testing::WithParamInterface<LengthCase> {};

// A value is never cut: a callback URL cut at load would be sent cut.
TEST_P(LongValues, AreSavedAndLoadedWhole)
{
    std::vector<SettingValue> values = sampleValues();
    // The long text goes into a plain row and a password row, so sealing and opening are checked
    // for length as well. Only the plain row can be looked up in the file, since the password is
    // stored sealed.
    values[eventRow].text = GetParam().stored;
    values[newPassRow].text = GetParam().stored;
    ASSERT_TRUE(save(values));
    EXPECT_THAT(readBytes(file), HasSubstr("事件回调=" + GetParam().stored + nl));

    const LoadOutcome outcome = load();
    ASSERT_EQ(outcome.values.size(), settingRows().size());
    EXPECT_EQ(outcome.values[eventRow].text, GetParam().loaded);
    EXPECT_EQ(outcome.values[newPassRow].text, GetParam().loaded);
}

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The lengths are 10040 ASCII characters, then 3000 characters of three UTF-8 bytes each (9000
// bytes), then 2046 letters followed by an emoji. In UTF-16 that emoji takes units 2046 and 2047,
// so a cut after 2047 units would leave half a pair.
INSTANTIATE_TEST_SUITE_P(
    Lengths, LongValues,
    ::testing::Values(
        LengthCase{"AsciiUrl", "http://" + repeat("a", 10033), "http://" + repeat("a", 10033)},
        LengthCase{"ChineseText", repeat("回", 3000), repeat("回", 3000)},
        LengthCase{"PairAcrossTheOldLimit", repeat("a", 2046) + "😀b", repeat("a", 2046) + "😀b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, ChineseAndSpacedTextComesBackUnchanged)
{
    std::vector<SettingValue> values = sampleValues();
    // Outer spaces and quotes are part of the value. A reader that trims or unquotes would lose
    // them.
    values[0].text = " 前后空格 ";
    values[eventRow].text = "\"引号\"";
    ASSERT_TRUE(save(values));
    expectLoaded(load(), values);
}

TEST_F(SettingsFileTest, NewFileHoldsTheSectionsInOrderAndNoClearPassword)
{
    ASSERT_TRUE(save(sampleValues()));
    const std::string content = readBytes(file);
    // Rows with sealed passwords are matched by prefix only, as the text after it is not known in
    // advance. In the URL rows the space after the number makes the match exact: "值1 " would not
    // match row 10.
    EXPECT_THAT(splitLines(content),
                ElementsAre("[IP]", "IP=192.168.1.20", "[pass]",
                            StartsWith("密码=" + std::string(protectedPrefix)),
                            StartsWith("新密码=" + std::string(protectedPrefix)), "[Base64Enable]", "注册=0", "识别=1",
                            "[config]", StartsWith("心跳回调地址=值5 "),
                            StartsWith("获取任务回调=值6 "), StartsWith("任务结果回调=值7 "),
                            StartsWith("设备拍照回调=值8 "), StartsWith("事件回调=值9 "),
                            StartsWith("二维码回调=值10 "), StartsWith("识别回调=值11 "),
                            StartsWith("人像采集回调=值12 ")));
    EXPECT_THAT(content, Not(HasSubstr("60281957")));
    EXPECT_THAT(content, Not(HasSubstr("新密码123")));
}

// The input has a byte order mark and CRLF on every system, so the expected text does not use nl:
// a save follows the line ends it finds in the file.
TEST_F(SettingsFileTest, SaveChangesOnlyOurValuesAndKeepsEverythingElse)
{
    const std::string crlfWithBom = "\xEF\xBB\xBF"
                                    "; 设备配置\r\n"
                                    "[IP]\r\n"
                                    "IP = 10.0.0.1\r\n"
                                    "\r\n"
                                    "[other]\r\n"
                                    "IP=not ours\r\n"
                                    "[config]\r\n"
                                    "心跳回调地址=http://old\r\n"
                                    "custom=keep me\r\n"
                                    "; closing comment\r\n";
    writeBytes(file, crlfWithBom);
    std::vector<SettingValue> values(settingRows().size());  // passwords empty: no random text
    values[0].text = "10.0.0.2";
    values[5].text = "http://new";
    ASSERT_TRUE(save(values));
    // Four rules show here. The spaces around '=' in the IP line survive. IP under [other] is left
    // alone. Missing keys go after the last key of their section, before its closing comment.
    // Missing sections are added at the end in row order. Empty passwords are stored as empty
    // text, without a protection prefix.
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF"
                               "; 设备配置\r\n"
                               "[IP]\r\n"
                               "IP = 10.0.0.2\r\n"
                               "\r\n"
                               "[other]\r\n"
                               "IP=not ours\r\n"
                               "[config]\r\n"
                               "心跳回调地址=http://new\r\n"
                               "custom=keep me\r\n"
                               "获取任务回调=\r\n"
                               "任务结果回调=\r\n"
                               "设备拍照回调=\r\n"
                               "事件回调=\r\n"
                               "二维码回调=\r\n"
                               "识别回调=\r\n"
                               "人像采集回调=\r\n"
                               "; closing comment\r\n"
                               "[pass]\r\n"
                               "密码=\r\n"
                               "新密码=\r\n"
                               "[Base64Enable]\r\n"
                               "注册=1\r\n"
                               "识别=1\r\n");
}

// A row the caller cannot write back, such as a password it could not open,
// keeps its stored line byte for byte, missing or not.
TEST_F(SettingsFileTest, RowsMarkedKeepStoredAreNotWritten)
{
    writeBytes(file, "[IP]" + nl + "IP = 10.0.0.1" + nl + "[pass]" + nl + "新密码=enc:from-another-computer" + nl);
    std::vector<SettingValue> values(settingRows().size());
    values[0] = {"10.0.0.99", true, true};
    values[newPassRow] = {"", true, true};
    values[eventRow] = {"", true, true};  // missing: stays missing
    values[5].text = "http://new";
    ASSERT_TRUE(save(values));
    const std::vector<std::string> lines = splitLines(readBytes(file));
    EXPECT_THAT(lines, ::testing::Contains("IP = 10.0.0.1"));
    EXPECT_THAT(lines, ::testing::Contains("新密码=enc:from-another-computer"));
    EXPECT_THAT(lines, ::testing::Contains("心跳回调地址=http://new"));
    // The unmarked password row was missing and is added. The line for 新密码 cannot satisfy this
    // match, because it begins with another character.
    EXPECT_THAT(lines, ::testing::Contains(StartsWith("密码=")));
    EXPECT_THAT(lines, Not(::testing::Contains(StartsWith("事件回调="))));
}

TEST_F(SettingsFileTest, FilesInOtherEncodingsLoad)
{
    // [IP] IP=1.2.3.4, [config] 事件回调=例子
    std::string utf16 = "\xFF\xFE";
    // Writes each unit low byte first, as the mark FF FE announces: 事 is U+4E8B and becomes 8B 4E.
    for (char16_t unit : std::u16string(u"[IP]\r\nIP=1.2.3.4\r\n[config]\r\n事件回调=例子\r\n")) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    // This text has no byte order mark, and CA followed by C2 is not valid UTF-8, so it cannot be
    // read as that encoding.
    const std::string gbk =
        "[IP]\r\nIP=1.2.3.4\r\n[config]\r\n\xCA\xC2\xBC\xFE\xBB\xD8\xB5\xF7=\xC0\xFD\xD7\xD3\r\n";
    const std::string utf8Bom = "\xEF\xBB\xBF[IP]\nIP=1.2.3.4\n[config]\n事件回调=例子\n";

    std::vector<SettingValue> expected(settingRows().size());
    expected[0].text = "1.2.3.4";
    expected[eventRow].text = "例子";
    for (const std::string& bytes : {utf16, gbk, utf8Bom}) {
        writeBytes(file, bytes);
        expectLoaded(load(), expected);
    }
}

TEST_F(SettingsFileTest, PlainPasswordsLoadAndAreProtectedByTheNextSave)
{
    writeBytes(file, "[pass]\n密码=plain-old-1\n新密码=明文密码\n");
    LoadOutcome outcome = load();
    ASSERT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.values[passRow].text, "plain-old-1");
    EXPECT_EQ(outcome.values[newPassRow].text, "明文密码");

    // Saves exactly what the load returned, as a window closed without changes would. The last
    // line then checks that the sealed passwords open to the same text.
    ASSERT_TRUE(save(outcome.values));
    const std::string content = readBytes(file);
    EXPECT_THAT(content, Not(HasSubstr("plain-old-1")));
    EXPECT_THAT(content, Not(HasSubstr("明文密码")));
    EXPECT_THAT(content, HasSubstr("密码=" + std::string(protectedPrefix)));
    expectLoaded(load(), outcome.values);
}

#ifndef _WIN32
// Describes one way a stored password cannot be opened. storedForm receives a properly sealed
// password and returns what is put in the file, while keyFolder and machineId set up the protector
// that reads it.
struct UnopenableCase {
    const char* name;
    std::function<std::string(const std::string& sealed)> storedForm;
    std::string keyFolder;  // inside the configuration folder
    std::string machineId;
};

void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

class UnopenablePassword : public SettingsFileTest,
                           public ::testing::WithParamInterface<UnopenableCase> {};

// newPass cannot be turned back: IP and pass keep their loaded values, the
// rest stays at the layout defaults.
TEST_P(UnopenablePassword, FailsTheLoadAtItsRow)
{
    const UnopenableCase& c = GetParam();
    const std::string sealed = protector.protect("secret");
    SodiumPasswordProtector reader{(home / c.keyFolder).string(), c.machineId};
    writeBytes(file, "[IP]\nIP=1.2.3.4\n[pass]\n密码=plain\n新密码=" + c.storedForm(sealed) +
                         "\n[config]\n事件回调=x\n");
    const LoadOutcome outcome = loadSettings(file.string(), reader);
    EXPECT_TRUE(outcome.fileFound);
    EXPECT_TRUE(outcome.failed);
    // The load stops at the failing row, so the number of values equals that row's index: 2, for
    // rows 0 and 1.
    ASSERT_EQ(outcome.values.size(), newPassRow);
    EXPECT_EQ(outcome.values[0].text, "1.2.3.4");
    EXPECT_EQ(outcome.values[passRow].text, "plain");
}

// A batch run loads past it: only what needs that password fails, and the
// mapping to the fields hands every other value over.
TEST_P(UnopenablePassword, BatchRunsLoadTheRest)
{
    const UnopenableCase& c = GetParam();
    const std::string sealed = protector.protect("secret");
    SodiumPasswordProtector reader{(home / c.keyFolder).string(), c.machineId};
    writeBytes(file, "[IP]\nIP=1.2.3.4\n[pass]\n密码=plain\n新密码=" + c.storedForm(sealed) +
                         "\n[Base64Enable]\n注册=0\n[config]\n事件回调=x\n");
    // Even when the rest is loaded, failed stays true; the caller learns from unopenedPasswords,
    // by control name, which rows have no usable value.
    const LoadOutcome outcome = loadSettings(file.string(), reader, UnopenedPassword::LoadTheRest);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.unopenedPasswords, std::vector<std::string>{"newPass"});
    ASSERT_EQ(outcome.values.size(), settingRows().size());

    std::map<std::string, std::string> texts;
    std::map<std::string, bool> checks;
    applyLoadedSettings(outcome, {[&](const std::string& control, const std::string& text) { texts[control] = text; },
                                  [&](const std::string& control, bool checked) { checks[control] = checked; }});
    // Uses count because texts["newPass"] would itself create the entry and spoil the total
    // checked below.
    EXPECT_EQ(texts.count("newPass"), 0u);
    EXPECT_EQ(texts["pass"], "plain");
    EXPECT_EQ(texts["eventCallBackEdit"], "x");
    EXPECT_EQ(checks["ImgBase64Enable"], false);
    EXPECT_EQ(checks["identifyBase64Enable"], true);
    // Of the 13 rows, 12 are handed over: ten texts and two switches.
    EXPECT_EQ(texts.size() + checks.size(), settingRows().size() - 1);
}

// The first two cases change only the key folder or only the machine name and leave the sealed
// text intact. The other three read with the fixture's own folder and name, so the stored text
// alone causes the failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenablePassword,
    ::testing::Values(
        UnopenableCase{"AnotherKey", [](const std::string& s) { return s; }, "other-keys",
                       "machine-a"},
        UnopenableCase{"AnotherMachine", [](const std::string& s) { return s; }, "keys",
                       "machine-b"},
        UnopenableCase{"Tampered",
                       [](const std::string& s) {
                           std::string t = s;
                           // The replacement is sure to differ: an 'A' becomes 'B' and anything
                           // else becomes 'A'. The third character from the end lies before any
                           // Base64 padding, which is at most two signs.
                           t[t.size() - 3] = t[t.size() - 3] == 'A' ? 'B' : 'A';
                           return t;
                       },
                       "keys", "machine-a"},
        UnopenableCase{"NotBase64", [](const std::string&) { return "enc:sodium:***"; }, "keys",
                       "machine-a"},
        UnopenableCase{"FromWindows", [](const std::string&) { return "enc:dpapi:AQAAANCMnd8="; },
                       "keys", "machine-a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, SaveKeepsThePermissionBits)
{
    writeBytes(file, "[IP]\nIP=1\n");
    // Set after the file is written, since a new file gets its bits from the process defaults. A
    // save that puts a new file in place has to carry 0640 over.
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    ASSERT_TRUE(save(sampleValues()));
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
}
#endif

struct RefusedCase {
    const char* name;
    // Puts the obstacle in place; returns what undoes it after the save.
    std::function<std::function<void()>(const std::filesystem::path& file)> arrange;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedSave : public SettingsFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSave, ReturnsFalseAndChangesNothing)
{
    const std::string before = "; mine\n[IP]\nIP=10.0.0.1\n[other]\nx=1\n";
    writeBytes(file, before);
    const std::function<void()> undo = GetParam().arrange(file);
    // Taken after the obstacle is in place, so the comparison shows only what the save did.
    const auto folderBefore = snapshot(folder.path());

    std::vector<SettingValue> values = sampleValues();
    values[eventRow].text = repeat("x", 100000);  // larger than a full disk takes
    // An EXPECT rather than an ASSERT, so that undo still runs when the save wrongly succeeds;
    // otherwise a lowered size limit would stay in force for the tests that follow.
    EXPECT_FALSE(save(values));
    undo();

    EXPECT_EQ(snapshot(folder.path()), folderBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, RefusedSave,
    ::testing::Values(
#ifdef _WIN32
        // The read-only attribute; cleared again so the folder can be removed.
        RefusedCase{"ReadOnlyFile",
                    [](const std::filesystem::path& file) {
                        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
                        // Captures the path by value, because the function runs after arrange has
                        // returned.
                        return std::function<void()>(
                            [file] { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); });
                    }},
#else
        // The save must refuse by the bits itself: tests run as root in CI.
        RefusedCase{"ReadOnlyFile",
                    [](const std::filesystem::path& file) {
                        std::filesystem::permissions(file, std::filesystem::perms(0444));
                        // Nothing to undo, but undo is called in every case, and calling an empty
                        // std::function would throw.
                        return [] {};
                    }},
#endif
        RefusedCase{"FolderInThePlaceOfTheFile",
                    [](const std::filesystem::path& file) {
                        std::filesystem::remove(file);
                        std::filesystem::create_directory(file);
                        // With an entry inside, the folder cannot be deleted by a plain remove.
                        writeBytes(file / "inside", "untouched");
                        return [] {};
                    }}
#ifndef _WIN32
        ,
        // A file size limit makes writes fail as a full disk does.
        RefusedCase{"DiskFull",
                    [](const std::filesystem::path&) {
                        rlimit old{};
                        ::getrlimit(RLIMIT_FSIZE, &old);
                        // Passing the size limit raises SIGXFSZ, which by default ends the
                        // process. Ignoring it makes the write return an error instead, so it has
                        // to be done before the limit is lowered.
                        std::signal(SIGXFSZ, SIG_IGN);
                        rlimit small = old;
                        // Only the soft limit drops, to 4096 bytes against a value of 100000. The
                        // hard limit stays, so an ordinary user can raise the soft one again. The
                        // limit covers the whole process until undo runs.
                        small.rlim_cur = 4096;
                        ::setrlimit(RLIMIT_FSIZE, &small);
                        return std::function<void()>([old] {
                            ::setrlimit(RLIMIT_FSIZE, &old);
                            std::signal(SIGXFSZ, SIG_DFL);
                        });
                    }}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
TEST_F(SettingsFileTest, UnwritableFolderRefusesTheSave)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    const std::filesystem::path locked = folder / "locked";
    std::filesystem::create_directory(locked);
    // The folder can be listed but takes no new entries, so neither config.ini nor a temporary
    // file can be created there. It stays empty and can be removed with its parent.
    std::filesystem::permissions(locked, std::filesystem::perms(0555));
    EXPECT_FALSE(saveSettings((locked / "config.ini").string(), sampleValues(), protector));
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}
#endif

TEST_F(SettingsFileTest, WrongNumberOfValuesIsRefused)
{
    // One fewer than the 13 rows. The count is refused before anything is written, so no file
    // appears.
    EXPECT_FALSE(save(std::vector<SettingValue>(12)));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ConfigPath, IsBesideTheExecutableWhateverTheWorkingFolder)
{
    const std::filesystem::path executable = executablePath();
    // Ties the test to the name of the built program; renaming that program means changing this
    // text. stem() drops an ending such as .exe.
    EXPECT_EQ(executable.stem(), "settings_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(executable));
#ifndef _WIN32
    if (::access(executable.parent_path().c_str(), W_OK) != 0)
        GTEST_SKIP() << "the build folder is read-only here: config.ini goes to the user's folder";
#endif

    const std::filesystem::path previous = std::filesystem::current_path();
    testsupport::TestFolder elsewhere;
    // The path is asked for while the working folder is elsewhere, so a path built from the
    // working folder would differ from the expected one.
    std::filesystem::current_path(elsewhere.path());
    const std::string path = configPath();
    // Restored before the check and before elsewhere is destroyed, because Windows does not remove
    // a folder that is a process's working folder, and later tests should start from the usual
    // one.
    std::filesystem::current_path(previous);

    EXPECT_EQ(path, (executable.parent_path() / "config.ini").string());
}

}  // namespace
}  // namespace settings
