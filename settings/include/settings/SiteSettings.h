#pragma once
// The batch window's own section of config.ini, [Site]: the last list file
// and the window's size. Kept beside the main window's keys, never touching them.

#include <optional>
#include <string>

namespace settings {

struct SiteSettings {
    std::optional<std::string> listFile;  // UTF-8 path; empty: no list
    std::optional<int> width;
    std::optional<int> height;
};

// What [Site] holds; a missing or unreadable file, or a size that is no whole
// number from 1 to maxSiteWindowSide, leaves that field empty.
inline constexpr int maxSiteWindowSide = 100000;
SiteSettings loadSiteSettings(const std::string& path);

// Writes the fields that hold a value and leaves every other line as it was;
// the file is created when missing. False, file unchanged, on any failure.
bool saveSiteSettings(const std::string& path, const SiteSettings& site);

}  // namespace settings
