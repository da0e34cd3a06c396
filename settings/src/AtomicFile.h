#pragma once
// Whole-file reads and all-or-nothing writes for the settings file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace settings::detail {

// The path as the file APIs take it, from and back to UTF-8.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// The whole content of a regular file; nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Replaces the file's content with bytes, or creates the file: writes a
// temporary file in the same folder, flushes it to disk and renames it over
// the original, so the file holds either its old or its new content. Refuses
// (false, nothing changed) when the file is read-only, when something other
// than a regular file stands at the path, or when any step fails. The
// replacement keeps the original's permission bits.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

#ifndef _WIN32
// Writes all bytes to an open descriptor, going on after short writes and
// interruptions; false on any error.
bool writeAll(int fd, std::string_view bytes);
#endif

}  // namespace settings::detail
