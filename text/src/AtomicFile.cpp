#include "text/AtomicFile.h"

#include <atomic>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace text {

namespace fs = std::filesystem;

namespace {

// A name for the temporary file beside the target that no other save uses.
fs::path temporarySibling(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    fs::path name = target;
    name += ".tmp-" + std::to_string(random()) + "-" + std::to_string(++counter);
    return name;
}

}  // namespace

std::filesystem::path absolutePath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code ignored;
    return replaceFileAtomically(path, bytes, ignored);
}

#ifdef _WIN32

bool replaceFileAtomically(const std::filesystem::path& given, std::string_view bytes, std::error_code& error)
{
    const auto failed = [&](DWORD code) {
        error = std::error_code(static_cast<int>(code), std::system_category());
        return false;
    };
    // ReplaceFileW fails on a relative name.
    const fs::path path = absolutePath(given);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return failed(ERROR_ACCESS_DENIED);

    const fs::path temporary = temporarySibling(path);
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failed(GetLastError());
    DWORD code = ERROR_SUCCESS;
    const auto step = [&](BOOL done) {
        if (!done && code == ERROR_SUCCESS)
            code = GetLastError();
        return done != FALSE;
    };
    DWORD written = 0;
    bool ok = step(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    if (ok && written != bytes.size()) {
        // A write that stops short fails with no error of its own: the disk is full.
        ok = false;
        code = ERROR_DISK_FULL;
    }
    ok = ok && step(FlushFileBuffers(file));
    ok = step(CloseHandle(file)) && ok;
    // ReplaceFileW gives the new file the original's attributes and access rights.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        ok = ok && step(ReplaceFileW(path.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr));
    else
        ok = ok && step(MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH));
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return failed(code);
    }
    error.clear();
    return true;
}

#else

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

// Makes the rename itself durable; a folder that cannot be synced is no failure.
void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& given, std::string_view bytes, std::error_code& error)
{
    const auto failed = [&](int code) {
        error = std::error_code(code, std::generic_category());
        return false;
    };
    const fs::path path = absolutePath(given);
    // Write through a symbolic link to the file it names rather than replacing the link.
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        target = fs::canonical(path, error);
        if (error)
            return false;
    }

    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    if (!exists && errno != ENOENT)
        return failed(errno);
    if (exists) {
        if (!S_ISREG(original.st_mode))
            return failed(S_ISDIR(original.st_mode) ? EISDIR : EINVAL);
        // Root passes every access check, so a file nobody may write counts as
        // read-only by its bits alone.
        if ((original.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
            || ::access(target.c_str(), W_OK) != 0)
            return failed(EACCES);
    }

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporarySibling(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);

    int code = 0;
    const auto step = [&](bool done) {
        // A write that stops short sets no errno: the disk is full.
        if (!done && code == 0)
            code = errno != 0 ? errno : ENOSPC;
        return done;
    };
    bool ok = true;
    if (exists) {
        // Keep the owner too; only root may hand a file to another user, so
        // failing here is no error.
        [[maybe_unused]] const int ownerKept = ::fchown(fd, original.st_uid, original.st_gid);
        errno = 0;
        ok = step(::fchmod(fd, original.st_mode & 07777) == 0);
    }
    errno = 0;
    ok = ok && step(writeAll(fd, bytes)) && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(::rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temporary.c_str());
        return failed(code);
    }
    syncFolder(target.parent_path());
    error.clear();
    return true;
}

#endif

}  // namespace text
