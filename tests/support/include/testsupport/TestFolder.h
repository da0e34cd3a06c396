#pragma once
// A fresh temporary folder per test, removed with everything in it at the
// end, and whole-file helpers. Header-only, so any test binary can use it.
// Names and returned paths are UTF-8 on every platform: a plain
// std::filesystem::path(std::string) reads the ANSI code page on Windows.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "text/FileBytes.h"

namespace testsupport {

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TestFolder {
public:
    TestFolder()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            root_ = std::filesystem::temp_directory_path() /
                    ("callbacksetup-test-" + std::to_string(random()) + std::to_string(random()));
            // Creating the folder is the claim: false when the name is taken.
            if (std::filesystem::create_directory(root_)) return;
        }
        throw std::runtime_error("no temporary folder could be created");
    }
    ~TestFolder()
    {
        std::error_code ignored;
        // Read-only leftovers must not stop the clean-up.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path path(const std::string& name) const { return root_ / text::pathFromUtf8(name); }
    std::filesystem::path operator/(const std::string& name) const { return path(name); }

    // Writes `bytes` to the file `name` in the folder; returns its path in UTF-8.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        writeBytes(path(name), bytes);
        return text::pathToUtf8(path(name));
    }
    std::string read(const std::string& name) const { return readBytes(path(name)); }

private:
    std::filesystem::path root_;
};

}  // namespace testsupport
