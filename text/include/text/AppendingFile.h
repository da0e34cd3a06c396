#pragma once
// A report that grows as a run goes on.

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace text {

// A file written a piece at a time. Each piece is in the system's hands
// when write returns, so a killed writer leaves every finished piece; sync
// puts them on the disk (a power loss), which costs far more, so the caller
// decides how often. A piece that cannot be written whole is taken back out,
// so the file never ends in the middle of one.
class AppendingFile {
public:
    // Creates or empties the file; nullptr when it cannot (`error` says why).
    static std::unique_ptr<AppendingFile> create(const std::filesystem::path& path, std::error_code& error);
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool write(std::string_view bytes);
    bool sync();
    // What the last failed write or sync ran into.
    const std::error_code& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

private:
    struct Handle;
    AppendingFile(std::filesystem::path path, std::unique_ptr<Handle> handle);
    std::filesystem::path path_;
    std::unique_ptr<Handle> handle_;
    unsigned long long size_ = 0;  // bytes of whole pieces
    std::error_code error_;
};

// True for the error of a disk or quota that is full.
bool isNoSpace(const std::error_code& error);

}  // namespace text
