#pragma once
// Where config.ini lives. A portable copy keeps it beside the executable; an
// installed one, whose folder the user cannot write, keeps it in the user's
// configuration folder.

#include <string>

namespace settings {

// Full path of the running executable, asked of the system on every call.
// Empty when the system does not tell.
std::string executablePath();

// configPathFor(executablePath()): the file both programs read and the window
// saves. Empty when the executable's path is unknown.
std::string configPath();

// On Windows, config.ini beside the executable. Elsewhere beside it too when
// that folder is writable or already holds a config.ini; otherwise
// userConfigHome()/callbacksetup/config.ini (the save makes the folder).
std::string configPathFor(const std::string& executable);

// POSIX: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config
// (the account's home folder when HOME is unset); empty when neither is known.
// Empty on Windows.
std::string userConfigHome();

}  // namespace settings
