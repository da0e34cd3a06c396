// A small program the settings tests copy into a folder of their choosing and
// start there: it saves the rows to the settings file beside itself with the
// platform's protector, loads them back and writes what it found to
// probe-result.txt in the same folder, as UTF-8 lines:
//   the settings file's path, "saved" or "not saved", the loaded password.

#include "settings/SettingsFile.h"

#include <filesystem>
#include <fstream>

int main()
{
    const std::string path = settings::configPath();
    const auto protector = settings::makePlatformProtector();

    std::vector<settings::SettingValue> values(settings::settingRows().size());
    values[0].text = "10.1.2.3";
    values[1].text = "探针密码-1";
    const bool saved = settings::saveSettings(path, values, *protector);
    const settings::LoadOutcome loaded = settings::loadSettings(path, *protector);

    const std::u8string folder(path.begin(), path.end());
    std::ofstream result(std::filesystem::path(folder).parent_path() / "probe-result.txt",
                         std::ios::binary);
    result << path << '\n'
           << (saved ? "saved" : "not saved") << '\n'
           << (loaded.values.size() > 1 ? loaded.values[1].text : std::string("<none>")) << '\n';
    return result ? 0 : 1;
}
