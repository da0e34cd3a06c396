#pragma once
// The batch window's own section of config.ini, [Site]: the last list file,
// the window's size, how its panes are divided, whether the settings show,
// and the folder the file pickers open in. Kept beside the main window's
// keys, never touching them.

#include <optional>
#include <string>
#include <vector>

namespace settings {

struct SiteSettings {
    std::optional<std::string> listFile;  // UTF-8 path; empty: no list
    std::optional<int> width;
    std::optional<int> height;
    // Pixel sizes of the panes side by side (list, settings) and one above
    // the other (list, details), as "640,360"; each in 0..maxSiteWindowSide.
    std::optional<std::vector<int>> listSplit = std::nullopt;
    std::optional<std::vector<int>> detailsSplit = std::nullopt;
    std::optional<bool> settingsShown = std::nullopt;  // "1" or "0"
    std::optional<std::string> lastFolder = std::nullopt;  // UTF-8
    // 先试一台 as the user set it ("1" or "0"); unset: by the list's size.
    std::optional<bool> canary = std::nullopt;
    // 失败超过 N % 时停止: whether it is on, and N (0 to 100).
    std::optional<bool> haltOn = std::nullopt;
    std::optional<int> haltPercent = std::nullopt;
};

// What [Site] holds; a missing or unreadable file, a size that is no whole
// number from 1 to maxSiteWindowSide, or a division that is not two such
// numbers (0 allowed) leaves that field empty.
inline constexpr int maxSiteWindowSide = 100000;
SiteSettings loadSiteSettings(const std::string& path);

// Writes the fields that hold a value and leaves every other line as it was;
// the file is created when missing. False, file unchanged, on any failure.
bool saveSiteSettings(const std::string& path, const SiteSettings& site);

}  // namespace settings
