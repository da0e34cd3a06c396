#pragma once
// One change to an INI file on disk, keeping every line it does not touch.

#include "settings/IniDocument.h"

#include <functional>
#include <string>

namespace settings {

// Reads the file (a missing one is empty), lets `edit` change the document and
// replaces the file whole: a temporary file beside it, flushed, renamed over
// it. An edit that returns false changed nothing, and the file is left as it
// is. False, with the file unchanged, when it cannot be read (lines we cannot
// read we cannot keep), is no regular file, `edit` throws, or the write fails.
bool editIniFile(const std::string& path, const std::function<bool(IniDocument&)>& edit);

}  // namespace settings
