/*
 * Supports the batch window's tests: it writes the settings and list files the window reads,
 * drives the window by its buttons, and reads back the reports a run leaves. The settings file is
 * written before the window opens on it. A test queues the dialog answers first, then clicks, then
 * waits while events run until the run panel is idle. Paths cross between Qt and the file system
 * as UTF-8.
 */
#include "SiteWindowFixture.h"

#include "RunPanel.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "settings/SettingsFile.h"
#include "text/Csv.h"
#include "text/FileBytes.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace sitetest {

std::string utf8Path(const std::filesystem::path& path)
{
    return text::pathToUtf8(path);
}

QString qtPath(const std::filesystem::path& path)
{
    return QString::fromStdString(text::pathToUtf8(path));
}

// A path built straight from a std::string would be read in the local code page on Windows, which
// breaks Chinese names.
std::filesystem::path fsPath(const std::string& utf8)
{
    return text::pathFromUtf8(utf8);
}

std::filesystem::path fsPath(const QString& path)
{
    return text::pathFromUtf8(path.toStdString());
}

// A file that cannot be read gives an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path)
{
    return text::readFileBytes(path).value_or(std::string());
}

std::string writeFile(const testsupport::TestFolder& folder, const std::string& name, const std::string& bytes)
{
    const std::filesystem::path file = folder.path() / fsPath(name);
    testsupport::writeBytes(file, bytes);
    return utf8Path(file);
}

// Compares the text only, without touching the disk: "a/./b" equals "a/b", but a link and its
// target differ.
bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Writes one value per settings row, in the order of settingRows(). A row without a case of its
// own gets urlBase plus its control name, so those texts differ from each other.
void writeConfig(const std::string& path, const std::string& urlBase, const std::vector<std::string>& empty)
{
    std::vector<settings::SettingValue> rows;
    for (const settings::SettingRow& row : settings::settingRows()) {
        settings::SettingValue value;
        const std::string control = row.control;
        if (control == "IP") value.text = "192.0.2.1";  // the main window's own field
        else if (control == "pass") value.text = "cfg-Secret-1";
        else if (control == "newPass") value.text = "cfg-NewSecret-2";
        else if (control == "ImgBase64Enable") value.checked = true;
        else if (control == "identifyBase64Enable") value.checked = false;
        else value.text = urlBase + control;
        // Comes after the chain so that it overrides whatever text was chosen; a checked state
        // stays.
        if (std::find(empty.begin(), empty.end(), control) != empty.end()) value.text.clear();
        rows.push_back(value);
    }
    const auto protector = settings::makePlatformProtector();
    if (!settings::saveSettings(path, rows, *protector)) throw std::runtime_error("cannot write " + path);
}

std::vector<std::vector<std::string>> reportRecords(const std::string& path, bool comparable)
{
    const std::string bytes = readFile(fsPath(path));
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << path;
    // The min keeps substr from throwing on a file under three bytes, so a missing report fails
    // the checks instead.
    const text::CsvParse parse = text::parseCsv(std::string_view(bytes).substr(std::min<std::size_t>(3, bytes.size())));
    EXPECT_FALSE(parse.error) << path;
    std::vector<std::vector<std::string>> records;
    for (const text::CsvRecord& record : parse.records) {
        std::vector<std::string> fields = record.fields;
        // ip, name, setting, result, answer, cause, value: not the message, in
        // each front end's language, nor ms and time.
        if (comparable && fields.size() == 10)
            fields = {fields[0], fields[1], fields[2], fields[3], fields[5], fields[8], fields[9]};
        records.push_back(fields);
    }
    return records;
}

// Maps "ip setting" to result and message. Record 0 is the header; of two rows with one key, the
// later wins.
std::map<std::string, std::pair<std::string, std::string>> reportRows(const std::string& path)
{
    std::map<std::string, std::pair<std::string, std::string>> rows;
    const auto records = reportRecords(path);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const auto& f = records[i];
        if (f.size() >= 5) rows[f[0] + " " + f[2]] = {f[3], f[4]};
    }
    return rows;
}

SiteWindowTest::SiteWindowTest()
{
    std::filesystem::create_directory(siteFolder);
    writeConfig(configPath, "http://10.9.8.7:8888/");
    openWindow();
}

SiteWindowTest::~SiteWindowTest()
{
    if (window && run().isRunning()) run().stopAndWait();
}

void SiteWindowTest::openWindow()
{
    // Without this, the new window would be built while the old one still lives.
    window.reset();
    window = std::make_unique<SiteWindow>(configPath, settings::makePlatformProtector(), &dialogs, reportsFolder);
}

RunPanel& SiteWindowTest::run() const
{
    return *window->runPanel();
}

TerminalListModel& SiteWindowTest::model() const
{
    return *window->listPanel()->model();
}

void SiteWindowTest::click(const char* button) const
{
    QPushButton* pushed = control<QPushButton>(button);
    // A failed check leaves only this function; the calling test goes on.
    ASSERT_TRUE(pushed) << button;
    ASSERT_TRUE(pushed->isEnabled()) << button;
    pushed->click();
}

void SiteWindowTest::importList(const std::vector<std::string>& rows, const std::string& header)
{
    std::string csv = header + "\n";
    for (const std::string& row : rows) csv += row + "\n";
    // Queued before the click, because the picker takes its answer during it and an empty queue
    // means cancelled.
    dialogs.openPaths.push_back(QString::fromStdString(writeFile(folder, "terminals.csv", csv)));
    click("openListButton");
    ASSERT_EQ(model().rowCount(), static_cast<int>(rows.size())) << dialogs.warned.join("\n").toStdString();
}

bool SiteWindowTest::runToEnd(const char* button, std::chrono::seconds limit)
{
    click(button);
    // Counts earlier warnings too. It also catches a refused start, which the wait would take for
    // a finished run.
    EXPECT_TRUE(dialogs.warned.isEmpty()) << dialogs.warned.join("\n").toStdString();
    return waitForRunEnd(limit);
}

bool SiteWindowTest::waitForRunEnd(std::chrono::seconds limit)
{
    return QTest::qWaitFor([this] { return !run().isRunning(); }, static_cast<int>(limit.count() * 1000));
}

std::vector<std::string> SiteWindowTest::reports() const
{
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(siteFolder / "reports", ignored))
        found.push_back(utf8Path(entry.path()));
    // Directory order is unspecified.
    std::sort(found.begin(), found.end());
    return found;
}

// Call it while a run is going: it waits up to 10 seconds for the partial report, and returns an
// empty path if none appears.
std::filesystem::path SiteWindowTest::blockTheFinalReport() const
{
    std::filesystem::path partial;
    const bool found = QTest::qWaitFor(
        [&] {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(fsPath(reportsFolder), ignored))
                if (entry.path().extension() == ".partial") partial = entry.path();
            return !partial.empty();
        },
        10000);
    if (!found) return {};
    std::filesystem::path final = partial;
    // Drops only the last extension: "a.csv.partial" becomes "a.csv", the name the directory then
    // occupies.
    final.replace_extension();
    std::filesystem::create_directory(final);
    return partial;
}

}  // namespace sitetest
