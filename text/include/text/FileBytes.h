#pragma once
// Whole-file reads on UTF-8 path names, on every system.

#include "text/FileEncoding.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// The path as the file APIs take it, from and back to UTF-8.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// The whole content of a regular file; nullopt when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// The file read and decoded as decodeFileBytes decodes it.
std::optional<DecodedFile> readTextFile(const std::filesystem::path& path);

// True when anything (a file, a folder) is at the path.
bool pathExists(const std::filesystem::path& path);

}  // namespace text
