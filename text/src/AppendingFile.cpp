#include "text/AppendingFile.h"

#include "text/AtomicFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace text {

#ifdef _WIN32

namespace {

std::error_code lastSystemError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

struct AppendingFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

std::unique_ptr<AppendingFile> AppendingFile::create(const std::filesystem::path& path, std::error_code& error)
{
    auto handle = std::make_unique<Handle>();
    handle->file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE) {
        error = lastSystemError();
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<AppendingFile>(new AppendingFile(path, std::move(handle)));
}

bool AppendingFile::write(std::string_view bytes)
{
    DWORD written = 0;
    const bool wrote = WriteFile(handle_->file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (wrote && written == bytes.size()) {
        size_ += bytes.size();
        return true;
    }
    // A write that stops short fails with no error of its own: the disk is full.
    error_ = wrote ? std::error_code(ERROR_DISK_FULL, std::system_category()) : lastSystemError();
    // Back to the last whole piece; the next write goes on from there.
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size_);
    SetFilePointerEx(handle_->file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(handle_->file);
    return false;
}

bool AppendingFile::sync()
{
    if (FlushFileBuffers(handle_->file)) return true;
    error_ = lastSystemError();
    return false;
}

bool isNoSpace(const std::error_code& error)
{
    if (error.category() == std::system_category())
        return error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL;
    return error == std::errc::no_space_on_device;
}

#else

struct AppendingFile::Handle {
    int fd = -1;
    ~Handle()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::unique_ptr<AppendingFile> AppendingFile::create(const std::filesystem::path& path, std::error_code& error)
{
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle->fd < 0) {
        error = {errno, std::generic_category()};
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<AppendingFile>(new AppendingFile(path, std::move(handle)));
}

bool AppendingFile::write(std::string_view bytes)
{
    errno = 0;
    if (writeAll(handle_->fd, bytes)) {
        size_ += bytes.size();
        return true;
    }
    // A write that stops short sets no errno: the disk is full.
    error_ = {errno != 0 ? errno : ENOSPC, std::generic_category()};
    // Back to the last whole piece; the next write goes on from there.
    [[maybe_unused]] const int truncated = ::ftruncate(handle_->fd, static_cast<off_t>(size_));
    ::lseek(handle_->fd, static_cast<off_t>(size_), SEEK_SET);
    return false;
}

bool AppendingFile::sync()
{
    if (::fdatasync(handle_->fd) == 0) return true;
    error_ = {errno, std::generic_category()};
    return false;
}

bool isNoSpace(const std::error_code& error)
{
    return error == std::errc::no_space_on_device ||
           (error.category() == std::generic_category() && error.value() == EDQUOT);
}

#endif

AppendingFile::AppendingFile(std::filesystem::path path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle))
{
}

AppendingFile::~AppendingFile() = default;

}  // namespace text
