#pragma once
// The whole batch window against stand-in terminals on loopback addresses:
// a config.ini of the test's own (in an isolated home, so the password key is
// the test's), reports into the test's folder, and boxes that record.

#include "SiteTestSupport.h"
#include "SiteWindow.h"

#include "testsupport/LoopbackTerminals.h"
#include "testsupport/TestFolder.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RunPanel;
class TerminalListModel;

namespace sitetest {

// Paths as the window takes them: UTF-8 in std::string and QString. A
// std::string given to std::filesystem::path is not read as UTF-8 on Windows,
// so test paths with Chinese names go through these.
std::string utf8Path(const std::filesystem::path& path);
QString qtPath(const std::filesystem::path& path);
std::filesystem::path fsPath(const std::string& utf8);
std::filesystem::path fsPath(const QString& path);
inline std::filesystem::path fsPath(const char* utf8) { return fsPath(std::string(utf8)); }
// The file's bytes; empty when there is none.
std::string readFile(const std::filesystem::path& path);
// Writes `name` (UTF-8) in `folder`; returns its UTF-8 path.
std::string writeFile(const testsupport::TestFolder& folder, const std::string& name, const std::string& bytes);
// Equal as paths, whichever separators each uses.
bool samePath(const QString& a, const QString& b);

// config.ini as the main window saves it: the URLs below `urlBase`, the
// passwords protected. Fields named in `empty` are saved empty.
void writeConfig(const std::string& path, const std::string& urlBase, const std::vector<std::string>& empty = {});

// A report's records without the byte order mark; without the ms and time
// columns when `comparable`, since two runs never take the same time.
std::vector<std::vector<std::string>> reportRecords(const std::string& path, bool comparable = false);

// The records by "ip setting": {result, message}.
std::map<std::string, std::pair<std::string, std::string>> reportRows(const std::string& path);

class SiteWindowTest : public ::testing::Test {
public:
    SiteWindowTest();
    ~SiteWindowTest() override;

    // A new window on the test's config.ini (the one it had is closed first).
    void openWindow();
    RunPanel& run() const;
    TerminalListModel& model() const;
    template <typename Control>
    Control* control(const char* name) const
    {
        return window->findChild<Control*>(QString::fromLatin1(name));
    }
    void click(const char* button) const;

    // Opens a list file of "ip,name[,password]" rows through 打开列表…: the list is unchanged.
    void importList(const std::vector<std::string>& rows, const std::string& header = "ip,name");
    // Clicks 开始 and waits for the run to end; false when it did not in time.
    bool runToEnd(const char* button = "startButton", std::chrono::seconds limit = std::chrono::seconds(30));
    bool waitForRunEnd(std::chrono::seconds limit = std::chrono::seconds(30));
    // The report files in the reports folder, oldest name first.
    std::vector<std::string> reports() const;
    // Once the running run's .partial is there, puts a folder in its final
    // report's place, so the report cannot be written at the end; the
    // .partial's path, empty when none came within 10 s.
    std::filesystem::path blockTheFinalReport() const;

    testsupport::TestFolder folder;
    // config.ini and the reports in a folder with a Chinese name, as an
    // installer's copy on Chinese Windows may be.
    std::filesystem::path siteFolder = folder.path() / fsPath("工地");
    std::string configPath = utf8Path(siteFolder / "config.ini");
    QString reportsFolder = qtPath(siteFolder / "reports");
    RecordingSiteDialogs dialogs;
    std::unique_ptr<SiteWindow> window;
};

}  // namespace sitetest
