#pragma once
// A report that grows as a run goes on.

#include <filesystem>
#include <memory>
#include <string_view>

namespace text {

// A file written a piece at a time under a temporary name, each piece handed
// to the system (and flushed to disk) before append returns, so a killed
// writer leaves every finished piece. finish renames it to its final name.
class AppendingFile {
public:
    // Creates or empties the file; nullptr when it cannot.
    static std::unique_ptr<AppendingFile> create(const std::filesystem::path& path);
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool append(std::string_view bytes);
    // Closes the file and renames it to `finalPath`, replacing what is there.
    bool finish(const std::filesystem::path& finalPath);
    const std::filesystem::path& path() const { return path_; }

private:
    struct Handle;
    AppendingFile(std::filesystem::path path, std::unique_ptr<Handle> handle);
    std::filesystem::path path_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace text
