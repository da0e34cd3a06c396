#pragma once
// A report's disk as a test wants it, for fleet::ReportWriter: each write
// and sync noted, made slow or failing on request.

#include "fleet/ReportWriter.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fleet::test {

using Clock = std::chrono::steady_clock;

// The .partial grows in `written`; the final report goes to `replaced`.
class ScriptedStorage : public ReportStorage {
public:
    struct Disk {
        std::mutex mutex;
        std::string written;  // what the .partial holds
        std::vector<std::string> writes;
        std::vector<Clock::time_point> syncs;
        std::size_t failWrite = SIZE_MAX;  // this write (counted from 0) fails
        bool failForGood = false;          // and every one after it
        std::chrono::milliseconds delay{0};  // of each write and sync
        std::error_code finalError;          // the final report cannot be written
        std::string replaced;
        bool partialRemoved = false;

        std::size_t syncCount()
        {
            const std::lock_guard lock(mutex);
            return syncs.size();
        }
        std::size_t writeCount()
        {
            const std::lock_guard lock(mutex);
            return writes.size();
        }
    };

    class File : public GrowingFile {
    public:
        explicit File(Disk& disk) : disk_(disk) {}
        bool write(std::string_view bytes) override
        {
            std::this_thread::sleep_for(disk_.delay);  // set before the writer opens
            const std::lock_guard lock(disk_.mutex);
            const std::size_t index = disk_.writes.size();
            disk_.writes.emplace_back(bytes);
            if (index == disk_.failWrite || (disk_.failForGood && index > disk_.failWrite)) return false;
            disk_.written += bytes;
            return true;
        }
        bool sync() override
        {
            std::this_thread::sleep_for(disk_.delay);
            const std::lock_guard lock(disk_.mutex);
            disk_.syncs.push_back(Clock::now());
            return true;
        }
        std::error_code error() const override { return std::make_error_code(std::errc::no_space_on_device); }

    private:
        Disk& disk_;
    };

    explicit ScriptedStorage(Disk& disk) : disk_(disk) {}
    std::unique_ptr<GrowingFile> create(const std::filesystem::path&, std::error_code&) override
    {
        return std::make_unique<File>(disk_);
    }
    bool replace(const std::filesystem::path&, std::string_view bytes, std::error_code& error) override
    {
        const std::lock_guard lock(disk_.mutex);
        error = disk_.finalError;
        if (error) return false;
        disk_.replaced = bytes;
        return true;
    }
    void remove(const std::filesystem::path&) override
    {
        const std::lock_guard lock(disk_.mutex);
        disk_.partialRemoved = true;
    }

private:
    Disk& disk_;
};

std::unique_ptr<ReportWriter> openScripted(ScriptedStorage::Disk& disk, std::chrono::milliseconds syncEvery,
                                           std::vector<ReportRow> carried = {});

}  // namespace fleet::test
