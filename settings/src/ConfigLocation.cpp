#include "settings/ConfigLocation.h"

#include "text/FileBytes.h"

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>
#endif

namespace settings {

namespace fs = std::filesystem;

std::string configPath()
{
    return configPathFor(executablePath());
}

std::string configPathFor(const std::string& executable)
{
    if (executable.empty())
        return {};
    // operator/ puts in the platform's separator: a backslash on Windows.
    const fs::path folder = text::pathFromUtf8(executable).parent_path();
    const fs::path beside = folder / "config.ini";
#ifndef _WIN32
    // An installed copy sits in a folder only root may write (/usr/bin): its
    // settings go to the user's own folder. A config.ini already there wins,
    // so a portable copy that was set up once keeps its file.
    std::error_code error;
    if (::access(folder.c_str(), W_OK) != 0 && !fs::exists(fs::symlink_status(beside, error))) {
        const std::string home = userConfigHome();
        if (!home.empty())
            return home + "/callbacksetup/config.ini";
    }
#endif
    return text::pathToUtf8(beside);
}

std::string userConfigHome()
{
#ifdef _WIN32
    return {};
#else
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
        home = env;
    } else if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    if (home.empty())
        return {};
    return home + "/.config";
#endif
}

}  // namespace settings
