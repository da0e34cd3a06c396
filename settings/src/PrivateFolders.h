#pragma once
// Folders in the user's configuration home hold a password key and saved
// passwords: they are made readable by the user only.

#ifndef _WIN32

#include <string>

namespace settings {

// Makes the folder and any missing parents with mode 0700. True when the
// folder exists afterwards.
bool makePrivateFolders(const std::string& folder);

}  // namespace settings

#endif
