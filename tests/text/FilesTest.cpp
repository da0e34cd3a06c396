// Files on UTF-8 names: reading and decoding, all-or-nothing replacement,
// and the report file that grows a piece at a time.

#include "text/AppendingFile.h"
#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace text {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    FilesTest()
        : folder(fs::temp_directory_path() / ("text-files-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(folder);
    }
    ~FilesTest() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(FilesTest, ReadsAndDecodesOnUtf8Names)
{
    const fs::path file = folder / pathFromUtf8("终端 列表.csv");
    EXPECT_EQ(pathToUtf8(pathFromUtf8("终端 列表.csv")), "终端 列表.csv");
    EXPECT_FALSE(pathExists(file));
    EXPECT_FALSE(readFileBytes(file));
    EXPECT_FALSE(readTextFile(file));
    ASSERT_TRUE(replaceFileAtomically(file, "\xEF\xBB\xBFip\r\n"));
    EXPECT_TRUE(pathExists(file));
    EXPECT_EQ(readFileBytes(file), "\xEF\xBB\xBFip\r\n");
    const std::optional<DecodedFile> decoded = readTextFile(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, "ip\r\n");
    EXPECT_EQ(decoded->encoding, FileEncoding::Utf8WithBom);
    // A folder is no file to read.
    EXPECT_FALSE(readFileBytes(folder));
    EXPECT_TRUE(pathExists(folder));
}

TEST_F(FilesTest, AppendedPiecesAreInTheFileAtOnce)
{
    const fs::path partial = folder / "report.csv.partial";
    std::error_code error;
    std::unique_ptr<AppendingFile> file = AppendingFile::create(partial, error);
    ASSERT_TRUE(file) << error.message();
    ASSERT_TRUE(file->write("header\r\n"));
    ASSERT_TRUE(file->write("row 1\r\n"));
    // Readable while the writer still holds it, synced or not: what a killed run leaves.
    EXPECT_EQ(readFileBytes(partial), "header\r\nrow 1\r\n");
    EXPECT_TRUE(file->sync());

    EXPECT_FALSE(AppendingFile::create(folder / "missing" / "x.partial", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

#ifndef _WIN32
// A piece the disk takes only part of (here a file size limit) is taken
// back out, so the file never ends inside a row; the next piece follows
// the last whole one.
TEST_F(FilesTest, APieceThatDoesNotFitIsTakenBackOut)
{
    const fs::path partial = folder / "report.csv.partial";
    std::error_code error;
    std::unique_ptr<AppendingFile> file = AppendingFile::create(partial, error);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("header\r\n"));

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = file->write("row 1 is longer than what is left\r\n");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(wrote);
    EXPECT_EQ(file->error(), std::errc::file_too_large);
    EXPECT_FALSE(isNoSpace(file->error()));
    EXPECT_EQ(readFileBytes(partial), "header\r\n");
    ASSERT_TRUE(file->write("row 2\r\n"));
    EXPECT_EQ(readFileBytes(partial), "header\r\nrow 2\r\n");

    // A full disk is told apart: it is what the user can do something about.
    std::unique_ptr<AppendingFile> full = AppendingFile::create("/dev/full", error);
    if (full) {
        EXPECT_FALSE(full->write("row\r\n"));
        EXPECT_TRUE(isNoSpace(full->error()));
    }
}
#endif

// A relative name is taken from the current folder when the file is
// written, whatever the system's calls make of relative names.
TEST_F(FilesTest, ReplacementTakesARelativeName)
{
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    std::error_code error;
    const bool replaced = replaceFileAtomically("relative.csv", "rows", error);
    fs::current_path(before);
    EXPECT_TRUE(replaced) << error.message();
    EXPECT_EQ(readFileBytes(folder / "relative.csv"), "rows");
    EXPECT_EQ(absolutePath("relative.csv"), before / "relative.csv");

    EXPECT_FALSE(replaceFileAtomically(folder / "missing" / "x.csv", "rows", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace text
