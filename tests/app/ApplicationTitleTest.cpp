#include <gtest/gtest.h>

#include "ApplicationTitle.h"

TEST(ApplicationTitle, FileNameWithoutFolderAndExtensionInTitleCase) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"C:\\Tools\\SetupTool.exe", "Setuptool"},
        {"C:\\Tools\\My.Tool.exe", "My"},
        {"D:\\TEST.EXE", "Test"},
        {"/usr/bin/CallbackSetup", "Callbacksetup"},
        {"/opt/a.b/tool", "tool"},  // a dot in a folder is no extension; the first letter keeps its case
        {"C:\\x\\ÄBC.exe", "Äbc"},            // non-ASCII letters are lowered too
        {"C:\\x\\回调工具.exe", "回调工具"},
        {"C:\\x\\.hidden", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applicationTitleFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
            << c.path;
}

TEST(ErrorBoxText, FullStopAddedUnlessTheTextEndsInOrBelowAFullStop) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"''abc'' is not a valid integer value", "''abc'' is not a valid integer value."},
        {"Error 42", "Error 42."},
        {"Really?", "Really?."},
        {"失败", "失败."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(see above)", "(see above)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"trailing blank ", "trailing blank "},
        {"path/", "path/."},  // "/" comes after "." in the character table
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withClosingFullStop(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << c.message;
}
