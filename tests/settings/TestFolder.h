/*
 * Gives a test its own randomly named folder, which the destructor deletes with everything in it,
 * and reads and writes files byte for byte so that line ends can be compared exactly.
 */
#pragma once
// A temporary folder per test, removed afterwards, and whole-file helpers.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace settings::test {

class TestFolder {
public:
    TestFolder()
    {
        std::random_device random;
        // A taken name leads to another random one, up to 100 times; other errors from
        // create_directory throw at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = std::filesystem::temp_directory_path()
                / ("settings-test-" + std::to_string(random()));
            // Creating the folder is the claim: false when the name is taken.
            if (std::filesystem::create_directory(path_))
                return;
        }
        throw std::runtime_error("no temporary folder could be created");
    }
    ~TestFolder()
    {
        std::error_code ignored;
        // Read-only leftovers must not stop the clean-up.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // Two copies would both delete the same folder, the first while the other was still in use.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    // Without binary mode Windows would turn each "\n" into "\r\n", and byte comparisons would
    // fail.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::filesystem::path& file)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace settings::test
