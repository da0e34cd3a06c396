/*
 * Converts between paths and UTF-8 and reads whole files, either as raw bytes or decoded to text
 * by decodeFileBytes.
 */
#include "text/FileBytes.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace text {

std::filesystem::path pathFromUtf8(std::string_view utf8)
{
    // Going through char8_t makes the path read the bytes as UTF-8 rather than in the system's
    // narrow encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathToUtf8(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::optional<std::string> readFileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    // Refuses folders and missing files; the error overload reports failure as false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<DecodedFile> readTextFile(const std::filesystem::path& path)
{
    const std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    return decodeFileBytes(*bytes);
}

bool pathExists(const std::filesystem::path& path)
{
    std::error_code error;
    // Also false when the status cannot be determined.
    return std::filesystem::exists(path, error);
}

}  // namespace text
