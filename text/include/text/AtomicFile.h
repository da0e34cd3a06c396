#pragma once
// All-or-nothing file writes, for the settings file and the reports.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace text {

// Replaces the file's content with bytes, or creates the file: writes a
// temporary file in the same folder, flushes it to disk and renames it over
// the original, so the file holds either its old or its new content. Refuses
// (false, nothing changed) when the file is read-only, when something other
// than a regular file stands at the path, or when any step fails. The
// replacement keeps the original's permission bits.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same; `error` says what went wrong when it returns false.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::error_code& error);

// The path from the root, as the current folder makes it (the path itself
// when there is no current folder). Renames and replacements take only
// these: some of the system's calls fail on a relative name.
std::filesystem::path absolutePath(const std::filesystem::path& path);

#ifndef _WIN32
// Writes all bytes to an open descriptor, going on after short writes and
// interruptions; false on any error.
bool writeAll(int fd, std::string_view bytes);
#endif

}  // namespace text
