#include "text/AppendingFile.h"

#include "text/AtomicFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace text {

#ifdef _WIN32

struct AppendingFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

std::unique_ptr<AppendingFile> AppendingFile::create(const std::filesystem::path& path)
{
    auto handle = std::make_unique<Handle>();
    handle->file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<AppendingFile>(new AppendingFile(path, std::move(handle)));
}

bool AppendingFile::append(std::string_view bytes)
{
    if (!handle_ || handle_->file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return WriteFile(handle_->file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && FlushFileBuffers(handle_->file);
}

bool AppendingFile::finish(const std::filesystem::path& finalPath)
{
    handle_.reset();
    return MoveFileExW(path_.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

#else

struct AppendingFile::Handle {
    int fd = -1;
    ~Handle()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::unique_ptr<AppendingFile> AppendingFile::create(const std::filesystem::path& path)
{
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle->fd < 0) return nullptr;
    return std::unique_ptr<AppendingFile>(new AppendingFile(path, std::move(handle)));
}

bool AppendingFile::append(std::string_view bytes)
{
    if (!handle_ || handle_->fd < 0) return false;
    if (!writeAll(handle_->fd, bytes)) return false;
    // In the system's hands the bytes outlive a killed process; on disk, a power loss.
    return ::fdatasync(handle_->fd) == 0;
}

bool AppendingFile::finish(const std::filesystem::path& finalPath)
{
    const bool closed = handle_ && ::close(handle_->fd) == 0;
    if (handle_) handle_->fd = -1;
    handle_.reset();
    return closed && std::rename(path_.c_str(), finalPath.c_str()) == 0;
}

#endif

AppendingFile::AppendingFile(std::filesystem::path path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle))
{
}

AppendingFile::~AppendingFile() = default;

}  // namespace text
