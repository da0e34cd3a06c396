#pragma once
// Whole-file reads and writes on UTF-8 path names, on every system.

#include <optional>
#include <string>
#include <string_view>

namespace fleet {

std::optional<std::string> readFileBytes(const std::string& utf8Path);

// True when anything (a file, a folder) is at the path.
bool pathExists(const std::string& utf8Path);

// Creates or truncates the file and writes the bytes; false on any failure.
bool writeFileBytes(const std::string& utf8Path, std::string_view bytes);

}  // namespace fleet
