/*
 * Reads, tests and writes whole files named by UTF-8 paths, reporting file errors as an empty
 * optional or false.
 */
#include "fleet/FileBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fleet {

namespace {

std::filesystem::path pathFromUtf8(const std::string& utf8Path)
{
    // From char8_t the path is read as UTF-8; Windows would take plain chars in its ANSI code
    // page.
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

}  // namespace

std::optional<std::string> readFileBytes(const std::string& utf8Path)
{
    const std::filesystem::path path = pathFromUtf8(utf8Path);
    std::error_code error;
    // Linux can open a directory as a stream, so only regular files pass.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool pathExists(const std::string& utf8Path)
{
    std::error_code error;
    return std::filesystem::exists(pathFromUtf8(utf8Path), error);
}

bool writeFileBytes(const std::string& utf8Path, std::string_view bytes)
{
    std::ofstream out(pathFromUtf8(utf8Path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late error such as a full disk still shows in fail().
    out.close();
    return !out.fail();
}

}  // namespace fleet
