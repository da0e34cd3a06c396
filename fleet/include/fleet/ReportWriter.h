#pragma once
// The report of a run as it goes: each row goes to "<report>.partial" as its
// setting ends, so a hard kill leaves every finished setting (a retry reads
// that file). One thread of its own writes the file; the run only hands it
// rows, so a slow disk never holds up a terminal. When the run ends the
// report is written whole, in the list's order, from the rows in memory.

#include "fleet/Report.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace fleet {

// Where a report's bytes go. The file system's by default; tests put in
// one that fails or takes its time.
class ReportStorage {
public:
    // The .partial as it grows.
    class GrowingFile {
    public:
        virtual ~GrowingFile() = default;
        // In the system's hands (a killed program keeps it); a piece that
        // cannot be written whole is not in the file.
        virtual bool write(std::string_view bytes) = 0;
        virtual bool sync() = 0;  // on the disk (a power loss keeps it)
        virtual std::error_code error() const = 0;  // of the last failure
    };
    virtual ~ReportStorage() = default;
    // Created empty; nullptr and `error` when it cannot be.
    virtual std::unique_ptr<GrowingFile> create(const std::filesystem::path& path, std::error_code& error) = 0;
    // All or nothing, as text::replaceFileAtomically.
    virtual bool replace(const std::filesystem::path& path, std::string_view bytes, std::error_code& error) = 0;
    virtual void remove(const std::filesystem::path& path) = 0;
};

std::shared_ptr<ReportStorage> fileStorage();

// What became of the report when the run ended.
struct ReportClosing {
    // The report is at its name, whole, in the list's order, and the .partial is gone.
    bool written = false;
    std::error_code error;  // why it is not
    // The .partial stopped growing at a write error during the run; the
    // report (when written) still holds every row, from memory.
    std::optional<std::error_code> partialError;
};

class ReportWriter {
public:
    // At most one sync in this time, except for a password row, synced at once.
    static constexpr std::chrono::milliseconds kSyncEvery{100};

    // Starts "<reportPath>.partial" with the header and the rows a retry
    // carries over unchanged, on the disk before it returns; nullptr (and
    // `error`) when it cannot be written.
    static std::unique_ptr<ReportWriter> open(const std::string& reportPath, const std::vector<ReportRow>& carried,
                                              std::error_code& error,
                                              std::shared_ptr<ReportStorage> storage = fileStorage(),
                                              std::chrono::milliseconds syncEvery = kSyncEvery);
    static std::unique_ptr<ReportWriter> open(const std::string& reportPath, const std::vector<ReportRow>& carried);
    // Leaves the .partial as it is when close() was not called.
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // From any thread; never waits for the disk. Rows that come together go
    // into the file together.
    void append(const std::vector<ReportRow>& rows);

    // Set once rows could not go into the .partial: it stays as it was
    // before them and takes nothing more. A run stops sending at this.
    const std::atomic<bool>& failed() const { return failed_; }
    std::error_code failure() const;

    // Waits for the rows handed over so far, then writes `rows` to the
    // report's name in the order of `terminals` and removes the .partial; when
    // that cannot be written the .partial stays.
    ReportClosing close(std::vector<ReportRow> rows, const std::vector<Terminal>& terminals);
    // The same, from the rows where the run keeps them: copied nowhere.
    ReportClosing close(const std::vector<ReportRow>& carried, const std::vector<TerminalOutcome>& outcomes,
                        const std::vector<Terminal>& terminals);

    // As given to open.
    const std::string& path() const { return path_; }
    std::string partialPath() const { return partialReportName(path_); }

private:
    ReportWriter(std::string path, std::filesystem::path absolute, std::shared_ptr<ReportStorage> storage,
                 std::unique_ptr<ReportStorage::GrowingFile> file, std::chrono::milliseconds syncEvery);
    void writeRows();
    void stopWriting();
    ReportClosing closeWith(std::vector<const ReportRow*> rows, const std::vector<Terminal>& terminals);
    void noteFailure();

    const std::string path_;
    const std::filesystem::path absolutePath_;  // the same, taken while the current folder was the caller's
    const std::shared_ptr<ReportStorage> storage_;
    const std::chrono::milliseconds syncEvery_;
    std::unique_ptr<ReportStorage::GrowingFile> file_;  // the writing thread's alone

    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::string pending_;          // records not yet written
    bool pendingPassword_ = false;  // among them a password row: sync at once
    bool closing_ = false;
    std::error_code failure_;

    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace fleet
