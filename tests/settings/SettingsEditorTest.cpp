// The one save path of both windows: what a window changed since its load is
// written, and everything else keeps what the file holds by the time of the save.

#include "settings/IniDocument.h"
#include "settings/SettingsEditor.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

// A namespace of its own: a unity build joins this file with the others of its folder.
namespace settings::editor_test {
namespace {

using testsupport::readBytes;
using testsupport::writeBytes;

// Seals a password by marking it; "enc:other:" stands for one sealed by another user.
class EditorMarkingProtector : public PasswordProtector {
public:
    std::string protect(const std::string& password) override { return "enc:test:" + password; }
    std::optional<std::string> unprotect(const std::string& stored) override
    {
        if (stored.rfind("enc:test:", 0) == 0) return stored.substr(9);
        if (stored.rfind("enc:", 0) == 0) return std::nullopt;
        return stored;
    }
};

// A window's fields by control name; a control that is absent is not shown.
struct Fields {
    std::map<std::string, std::string> texts;
    std::map<std::string, bool> boxes;

    FieldSource source()
    {
        return {[this](const std::string& control) -> std::optional<std::string> {
                    const auto found = texts.find(control);
                    if (found == texts.end()) return std::nullopt;
                    return found->second;
                },
                [this](const std::string& control) -> std::optional<bool> {
                    const auto found = boxes.find(control);
                    if (found == boxes.end()) return std::nullopt;
                    return found->second;
                }};
    }

    // Shows what the load gave; rows it did not reach keep `shownInstead`.
    void show(const LoadOutcome& loaded, const std::string& shownInstead)
    {
        for (const SettingRow& row : settingRows()) {
            if (row.kind == RowKind::Switch)
                boxes[row.control] = true;
            else
                texts[row.control] = shownInstead;
        }
        applyLoadedSettings(loaded, {[this](const std::string& control, const std::string& text) { texts[control] = text; },
                                     [this](const std::string& control, bool checked) { boxes[control] = checked; }});
    }
};

const std::string sample = "; kept\n"
                           "[IP]\nIP=10.0.0.5\n"
                           "[pass]\n密码=enc:test:old-pass\n新密码=plain-new\n"
                           "[Base64Enable]\n注册=0\n识别=true\n"
                           "[config]\n心跳回调地址=http://h/hb\n获取任务回调=http://h/task\n事件回调=http://h/event\n";

class SettingsEditorTest : public ::testing::Test {
protected:
    // A window that opened on the file as it is now.
    struct Window {
        Window(const std::string& path, PasswordProtector& protector, UnopenedPassword unopened,
               const std::string& shownInstead = "example")
            : editor(protector, fields.source())
        {
            loaded = loadSettings(path, protector, unopened);
            fields.show(loaded, shownInstead);
            editor.markLoaded();
        }
        Fields fields;
        SettingsEditor editor;
        LoadOutcome loaded;
    };

    std::string value(const char* section, const char* key)
    {
        const IniDocument document = IniDocument::fromFileBytes(readBytes(file));
        return document.value(section, key).value_or("<absent>");
    }

    testsupport::TestFolder folder;
    std::string file = (folder / "config.ini").string();
    EditorMarkingProtector protector;
};

// For each row kind: a changed value is written; an unchanged one keeps
// whatever the file holds by now; one the file lacks is written as shown.
struct RowCase {
    const char* name;
    const char* section;
    const char* key;
    const char* control;
    std::string changedTo;     // typed in the window; "" leaves it; "0"/"1" for a switch
    std::string otherSavedAs;  // what another window stored meanwhile; "" none
    std::string expected;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowRule : public SettingsEditorTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowRule, OnlyWhatTheWindowChangedOrTheFileLacksIsWritten)
{
    const RowCase& c = GetParam();
    writeBytes(file, sample);
    Window window(file, protector, UnopenedPassword::StopLoading);
    ASSERT_FALSE(window.loaded.failed);
    if (!c.otherSavedAs.empty()) {
        Window other(file, protector, UnopenedPassword::LoadTheRest);
        other.fields.texts[c.control] = c.otherSavedAs;
        ASSERT_TRUE(other.editor.save(file));
    }
    if (!c.changedTo.empty()) {
        if (window.fields.boxes.count(c.control))
            window.fields.boxes[c.control] = c.changedTo == "1";
        else
            window.fields.texts[c.control] = c.changedTo;
    }
    EXPECT_EQ(window.editor.isModified(), !c.changedTo.empty());
    ASSERT_TRUE(window.editor.save(file));
    EXPECT_EQ(value(c.section, c.key), c.expected);
    EXPECT_FALSE(window.editor.isModified()) << "what was saved is the new base";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowRule,
    ::testing::Values(
        RowCase{"UnchangedTextKeepsTheOtherWindowsValue", "config", "心跳回调地址", "heartEdit", "", "http://h/site",
                "http://h/site"},
        RowCase{"ChangedTextIsWrittenOverIt", "config", "心跳回调地址", "heartEdit", "http://h/main", "http://h/site",
                "http://h/main"},
        RowCase{"AMissingKeyIsFilledWithWhatIsShown", "config", "二维码回调", "QRCodeCallbackEdit", "", "", ""},
        RowCase{"AChangedSwitchIsWritten", "Base64Enable", "识别", "identifyBase64Enable", "0", "", "0"},
        RowCase{"AnUnchangedSwitchKeepsItsStoredForm", "Base64Enable", "识别", "identifyBase64Enable", "", "", "true"},
        RowCase{"AChangedPasswordIsWrittenProtected", "pass", "密码", "pass", "typed", "", "enc:test:typed"},
        RowCase{"AnUnchangedPasswordKeepsTheOtherWindowsOne", "pass", "密码", "pass", "", "site-pass",
                "enc:test:site-pass"},
        RowCase{"AnUnchangedPlainPasswordIsStoredProtected", "pass", "新密码", "newPass", "", "", "enc:test:plain-new"}),
    [](const auto& info) { return std::string(info.param.name); });

// A password protected for another user cannot be read: the window shows its
// default there, and in the rows after it, and a close writes none of them.
TEST_F(SettingsEditorTest, RowsThatCouldNotBeReadKeepTheirStoredValues)
{
    const std::string unreadable = [] {
        std::string text = sample;
        text.replace(text.find("enc:test:old-pass"), 17, "enc:other:AAAA");
        text.replace(text.find("plain-new"), 9, "enc:test:new");
        return text;
    }();
    writeBytes(file, unreadable);
    Window untouched(file, protector, UnopenedPassword::StopLoading);
    ASSERT_TRUE(untouched.loaded.failed);
    EXPECT_EQ(untouched.fields.texts["heartEdit"], "example");
    ASSERT_TRUE(untouched.editor.save(file));
    // Only keys the file lacked were added, with what the window showed.
    const std::string after = readBytes(file);
    EXPECT_EQ(after.substr(0, unreadable.size()), unreadable);
    EXPECT_EQ(value("config", "识别回调"), "example");

    // A value typed over one that could not be read replaces it.
    writeBytes(file, unreadable);
    Window retyped(file, protector, UnopenedPassword::StopLoading);
    retyped.fields.texts["pass"] = "retyped";
    ASSERT_TRUE(retyped.editor.save(file));
    EXPECT_EQ(value("pass", "密码"), "enc:test:retyped");
    EXPECT_EQ(value("pass", "新密码"), "enc:test:new") << "not read, so not rewritten";
    EXPECT_EQ(value("config", "心跳回调地址"), "http://h/hb");
}

TEST_F(SettingsEditorTest, NothingToWriteLeavesTheFileAsItIs)
{
    std::string complete = sample;
    for (const char* key : {"任务结果回调", "设备拍照回调", "二维码回调", "识别回调", "人像采集回调"})
        complete += std::string(key) + "=http://h/x\n";
    complete.replace(complete.find("plain-new"), 9, "enc:test:new");
    writeBytes(file, complete);
    const auto written = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, written);

    Window window(file, protector, UnopenedPassword::StopLoading);
    ASSERT_FALSE(window.loaded.failed);
    EXPECT_FALSE(window.editor.isModified());
    ASSERT_TRUE(window.editor.save(file));
    EXPECT_EQ(readBytes(file), complete);
    EXPECT_EQ(std::filesystem::last_write_time(file), written) << "not even rewritten";
}

TEST_F(SettingsEditorTest, AFailedSaveKeepsTheChangesPending)
{
    writeBytes(file, sample);
    Window window(file, protector, UnopenedPassword::StopLoading);
    window.fields.texts["heartEdit"] = "http://h/new";
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);  // a folder in the file's place
    EXPECT_FALSE(window.editor.save(file));
    EXPECT_TRUE(window.editor.isModified());

    std::filesystem::remove(file);
    writeBytes(file, sample);
    ASSERT_TRUE(window.editor.save(file));
    EXPECT_EQ(value("config", "心跳回调地址"), "http://h/new");
}

TEST_F(SettingsEditorTest, RowsTheWindowDoesNotShowAreNeverWritten)
{
    Fields onlyUrls;
    onlyUrls.texts["heartEdit"] = "http://h/hb";
    SettingsEditor editor(protector, onlyUrls.source());
    editor.markLoaded();
    EXPECT_FALSE(editor.isModified());
    ASSERT_TRUE(editor.save(file));  // no file yet: the shown row is missing and is written
    EXPECT_EQ(value("config", "心跳回调地址"), "http://h/hb");
    for (const SettingRow& row : settingRows()) {
        if (std::string(row.control) != "heartEdit") {
            EXPECT_EQ(value(row.section, row.key), "<absent>") << row.key;
        }
    }
}

}  // namespace
}  // namespace settings::editor_test
