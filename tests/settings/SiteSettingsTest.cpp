// The batch window's [Site] section beside the main window's rows.

#include "settings/SettingsFile.h"
#include "settings/SiteSettings.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace settings {
namespace {

using testsupport::readBytes;
using testsupport::writeBytes;

// A stand-in that marks passwords instead of sealing them: these tests are
// about which lines a save touches.
class MarkingProtector : public PasswordProtector {
public:
    std::string protect(const std::string& password) override { return "sealed:" + password; }
    std::optional<std::string> unprotect(const std::string& stored) override
    {
        return stored.rfind("sealed:", 0) == 0 ? stored.substr(7) : stored;
    }
};

class SiteSettingsTest : public ::testing::Test {
protected:
    testsupport::TestFolder folder;
    std::string file = (folder / "config.ini").string();
};

TEST_F(SiteSettingsTest, ANewFileHoldsTheSectionAndReadsBack)
{
    const std::string list = (folder / "工地 A" / "终端列表.csv").string();
    ASSERT_TRUE(saveSiteSettings(file, {list, 1280, 720}));
#ifdef _WIN32
    const std::string nl = "\r\n";  // a new file takes the system's line end
#else
    const std::string nl = "\n";
#endif
    EXPECT_EQ(readBytes(file), "[Site]" + nl + "ListFile=" + list + nl + "Width=1280" + nl + "Height=720" + nl);
    const SiteSettings loaded = loadSiteSettings(file);
    EXPECT_EQ(loaded.listFile, list);
    EXPECT_EQ(loaded.width, 1280);
    EXPECT_EQ(loaded.height, 720);
}

TEST_F(SiteSettingsTest, NoFileOrNoSectionLoadsNothing)
{
    for (const char* content : {static_cast<const char*>(nullptr), "[IP]\nIP=1.2.3.4\n"}) {
        if (content) writeBytes(file, content);
        const SiteSettings loaded = loadSiteSettings(file);
        EXPECT_FALSE(loaded.listFile);
        EXPECT_FALSE(loaded.width);
        EXPECT_FALSE(loaded.height);
    }
}

TEST_F(SiteSettingsTest, OnlyWholeSizesInRangeAreTaken)
{
    const struct {
        const char* stored;
        std::optional<int> side;
    } cases[] = {
        {"1000", 1000}, {" 640 ", 640}, {"1", 1},         {"100000", 100000}, {"0", std::nullopt},
        {"-700", std::nullopt}, {"100001", std::nullopt}, {"1e3", std::nullopt}, {"", std::nullopt},
        {"宽", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeBytes(file, std::string("[Site]\nWidth=") + c.stored + "\nHeight=" + c.stored + "\n");
        const SiteSettings loaded = loadSiteSettings(file);
        EXPECT_EQ(loaded.width, c.side);
        EXPECT_EQ(loaded.height, c.side);
    }
}

// How the window was divided, whether the settings showed and where the
// pickers were: read back as saved; a division that is not two sizes is dropped.
TEST_F(SiteSettingsTest, PanesAndFolderReadBack)
{
    SiteSettings site;
    site.listSplit = std::vector<int>{640, 0};
    site.detailsSplit = std::vector<int>{420, 180};
    site.settingsShown = false;
    site.lastFolder = (folder / "工地 A").string();
    ASSERT_TRUE(saveSiteSettings(file, site));
    const SiteSettings loaded = loadSiteSettings(file);
    EXPECT_EQ(loaded.listSplit, site.listSplit);
    EXPECT_EQ(loaded.detailsSplit, site.detailsSplit);
    EXPECT_EQ(loaded.settingsShown, false);
    EXPECT_EQ(loaded.lastFolder, site.lastFolder);

    for (const char* stored : {"640", "640,", "640,-1", "a,b", "1,2,3", "100001,5"}) {
        SCOPED_TRACE(stored);
        writeBytes(file, std::string("[Site]\nListSplit=") + stored + "\nSettingsShown=yes\n");
        EXPECT_FALSE(loadSiteSettings(file).listSplit);
        EXPECT_FALSE(loadSiteSettings(file).settingsShown);
    }
}

// 先试一台 and 失败超过 N % 时停止 read back as saved; an unset canary stays
// unset (the window then follows the list's size), and a share outside 0..100 is dropped.
TEST_F(SiteSettingsTest, RolloutChoicesReadBack)
{
    SiteSettings site;
    site.canary = false;
    site.haltOn = true;
    site.haltPercent = 25;
    ASSERT_TRUE(saveSiteSettings(file, site));
    const SiteSettings loaded = loadSiteSettings(file);
    EXPECT_EQ(loaded.canary, false);
    EXPECT_EQ(loaded.haltOn, true);
    EXPECT_EQ(loaded.haltPercent, 25);

    const struct {
        const char* stored;
        std::optional<bool> canary;
        std::optional<int> percent;
    } cases[] = {
        {"Canary=1\nHaltAtPercent=0\n", true, 0},
        {"Canary=yes\nHaltAtPercent=101\n", std::nullopt, std::nullopt},
        {"HaltAtPercent=-5\n", std::nullopt, std::nullopt},
        {"HaltAtPercent=30%\n", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeBytes(file, std::string("[Site]\n") + c.stored);
        EXPECT_EQ(loadSiteSettings(file).canary, c.canary);
        EXPECT_EQ(loadSiteSettings(file).haltPercent, c.percent);
    }
}

// The window saves its size on close and the list on opening one: each save
// changes only its own lines, and the main window's rows stay as they were.
TEST_F(SiteSettingsTest, ASaveChangesOnlyTheFieldsGiven)
{
    const std::string before = "\xEF\xBB\xBF"
                               "; 设备配置\r\n"
                               "[IP]\r\n"
                               "IP=10.0.0.1\r\n"
                               "[Site]\r\n"
                               "Width = 900\r\n"
                               "ListFile=D:\\工地\\旧.csv\r\n"
                               "Note=by hand\r\n"
                               "\r\n"
                               "[config]\r\n"
                               "心跳回调地址=http://old\r\n";
    writeBytes(file, before);
    ASSERT_TRUE(saveSiteSettings(file, {std::nullopt, 1200, 800}));
    ASSERT_TRUE(saveSiteSettings(file, {std::string(" D:\\工地\\新.csv"), std::nullopt, std::nullopt}));
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF"
                               "; 设备配置\r\n"
                               "[IP]\r\n"
                               "IP=10.0.0.1\r\n"
                               "[Site]\r\n"
                               "Width = 1200\r\n"
                               "ListFile=\" D:\\工地\\新.csv\"\r\n"
                               "Note=by hand\r\n"
                               "Height=800\r\n"
                               "\r\n"
                               "[config]\r\n"
                               "心跳回调地址=http://old\r\n");
    EXPECT_EQ(loadSiteSettings(file).listFile, " D:\\工地\\新.csv");
}

// Both programs write the same file: the main window's save keeps [Site] and
// the batch window's keeps the main window's rows.
TEST_F(SiteSettingsTest, BothSavesKeepTheOthersLines)
{
    MarkingProtector protector;
    std::vector<SettingValue> values(settingRows().size());
    values[0].text = "192.168.1.20";
    values[1].text = "60281957";
    values[5].text = "http://10.0.0.5:8888/HeartBeat";
    ASSERT_TRUE(saveSettings(file, values, protector));
    ASSERT_TRUE(saveSiteSettings(file, {std::string("C:\\列表.csv"), 1000, 700}));
    const std::string afterSite = readBytes(file);

    values[5].text = "http://10.0.0.6:8888/HeartBeat";
    ASSERT_TRUE(saveSettings(file, values, protector));
    std::string expected = afterSite;
    expected.replace(expected.find("10.0.0.5"), 8, "10.0.0.6");
    EXPECT_EQ(readBytes(file), expected);

    const SiteSettings site = loadSiteSettings(file);
    EXPECT_EQ(site.listFile, "C:\\列表.csv");
    EXPECT_EQ(site.width, 1000);
    const LoadOutcome loaded = loadSettings(file, protector);
    ASSERT_EQ(loaded.values.size(), settingRows().size());
    EXPECT_EQ(loaded.values[0].text, "192.168.1.20");
    EXPECT_EQ(loaded.values[1].text, "60281957");
}

TEST_F(SiteSettingsTest, AFolderInThePlaceOfTheFileRefusesTheSave)
{
    std::filesystem::create_directory(file);
    EXPECT_FALSE(saveSiteSettings(file, {std::string("x.csv"), 1, 1}));
    EXPECT_TRUE(std::filesystem::is_empty(file));
    EXPECT_FALSE(saveSiteSettings("", {std::string("x.csv"), 1, 1}));
}

}  // namespace
}  // namespace settings
