#include "fleet/ReportWriter.h"

#include "text/AppendingFile.h"
#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <utility>

namespace fleet {

namespace {

class FileSystemStorage : public ReportStorage {
    class File : public GrowingFile {
    public:
        explicit File(std::unique_ptr<text::AppendingFile> file) : file_(std::move(file)) {}
        bool write(std::string_view bytes) override { return file_->write(bytes); }
        bool sync() override { return file_->sync(); }
        std::error_code error() const override { return file_->error(); }

    private:
        std::unique_ptr<text::AppendingFile> file_;
    };

public:
    std::unique_ptr<GrowingFile> create(const std::filesystem::path& path, std::error_code& error) override
    {
        std::unique_ptr<text::AppendingFile> file = text::AppendingFile::create(path, error);
        if (!file) return nullptr;
        return std::make_unique<File>(std::move(file));
    }
    bool replace(const std::filesystem::path& path, std::string_view bytes, std::error_code& error) override
    {
        return text::replaceFileAtomically(path, bytes, error);
    }
    void remove(const std::filesystem::path& path) override
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

bool isPasswordRow(const ReportRow& row)
{
    return row.setting == "password";
}

std::filesystem::path partialOf(const std::filesystem::path& report)
{
    std::filesystem::path partial = report;
    partial += ".partial";
    return partial;
}

}  // namespace

std::shared_ptr<ReportStorage> fileStorage()
{
    return std::make_shared<FileSystemStorage>();
}

ReportWriter::ReportWriter(std::string path, std::filesystem::path absolute, std::shared_ptr<ReportStorage> storage,
                           std::unique_ptr<ReportStorage::GrowingFile> file, std::chrono::milliseconds syncEvery)
    : path_(std::move(path)), absolutePath_(std::move(absolute)), storage_(std::move(storage)),
      syncEvery_(syncEvery), file_(std::move(file))
{
    thread_ = std::thread([this] { writeRows(); });
}

std::unique_ptr<ReportWriter> ReportWriter::open(const std::string& reportPath, const std::vector<ReportRow>& carried,
                                                 std::error_code& error, std::shared_ptr<ReportStorage> storage,
                                                 std::chrono::milliseconds syncEvery)
{
    // Made absolute now: a later change of the current folder moves nothing.
    std::filesystem::path absolute = text::absolutePath(text::pathFromUtf8(reportPath));
    std::unique_ptr<ReportStorage::GrowingFile> file = storage->create(partialOf(absolute), error);
    if (!file) return nullptr;
    std::string start = reportHeader();
    for (const ReportRow& row : carried) start += reportRecord(row);
    if (!file->write(start) || !file->sync()) {
        error = file->error();
        file.reset();
        storage->remove(partialOf(absolute));
        return nullptr;
    }
    return std::unique_ptr<ReportWriter>(
        new ReportWriter(reportPath, std::move(absolute), std::move(storage), std::move(file), syncEvery));
}

std::unique_ptr<ReportWriter> ReportWriter::open(const std::string& reportPath, const std::vector<ReportRow>& carried)
{
    std::error_code ignored;
    return open(reportPath, carried, ignored);
}

ReportWriter::~ReportWriter()
{
    stopWriting();
}

void ReportWriter::append(const std::vector<ReportRow>& rows)
{
    if (rows.empty() || failed_.load()) return;
    std::string records;
    bool password = false;
    for (const ReportRow& row : rows) {
        records += reportRecord(row);
        password = password || isPasswordRow(row);
    }
    {
        const std::lock_guard lock(mutex_);
        if (closing_) return;
        pending_ += records;
        pendingPassword_ = pendingPassword_ || password;
    }
    changed_.notify_one();
}

std::error_code ReportWriter::failure() const
{
    const std::lock_guard lock(mutex_);
    return failure_;
}

void ReportWriter::noteFailure()
{
    {
        const std::lock_guard lock(mutex_);
        failure_ = file_->error();
        pending_.clear();
    }
    failed_ = true;
}

// The writing thread: what is pending goes out in one piece; a sync follows
// at once for a password row, else at most every syncEvery_ (and at the end).
void ReportWriter::writeRows()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSync = Clock::now();
    bool unsynced = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto due = [&] { return !pending_.empty() || closing_; };
        if (unsynced)
            changed_.wait_until(lock, lastSync + syncEvery_, due);
        else
            changed_.wait(lock, due);
        std::string bytes;
        bytes.swap(pending_);
        const bool password = std::exchange(pendingPassword_, false);
        const bool closing = closing_;
        lock.unlock();

        if (!failed_.load() && !bytes.empty()) {
            if (file_->write(bytes))
                unsynced = true;
            else
                noteFailure();
        }
        if (!failed_.load() && unsynced && (password || closing || Clock::now() - lastSync >= syncEvery_)) {
            if (!file_->sync()) noteFailure();
            lastSync = Clock::now();
            unsynced = false;
        }
        if (failed_.load()) unsynced = false;

        lock.lock();
        if (closing && pending_.empty()) return;
    }
}

void ReportWriter::stopWriting()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
    file_.reset();
}

ReportClosing ReportWriter::close(std::vector<ReportRow> rows, const std::vector<Terminal>& terminals)
{
    std::vector<const ReportRow*> pointers;
    pointers.reserve(rows.size());
    for (const ReportRow& row : rows) pointers.push_back(&row);
    return closeWith(std::move(pointers), terminals);
}

ReportClosing ReportWriter::close(const std::vector<ReportRow>& carried, const std::vector<TerminalOutcome>& outcomes,
                                  const std::vector<Terminal>& terminals)
{
    std::vector<const ReportRow*> pointers;
    for (const ReportRow& row : carried) pointers.push_back(&row);
    for (const TerminalOutcome& outcome : outcomes)
        for (const ReportRow& row : outcome.rows) pointers.push_back(&row);
    return closeWith(std::move(pointers), terminals);
}

ReportClosing ReportWriter::closeWith(std::vector<const ReportRow*> rows, const std::vector<Terminal>& terminals)
{
    stopWriting();
    ReportClosing closing;
    if (failed_.load()) closing.partialError = failure();
    const std::string csv = reportCsv(inSiteOrder(std::move(rows), terminals));
    closing.written = storage_->replace(absolutePath_, csv, closing.error);
    if (closing.written) storage_->remove(partialOf(absolutePath_));
    return closing;
}

}  // namespace fleet
