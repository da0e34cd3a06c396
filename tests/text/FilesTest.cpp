// Files on UTF-8 names: reading and decoding, all-or-nothing replacement,
// and the report file that grows and is renamed when its run ends.

#include "text/AppendingFile.h"
#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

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

TEST_F(FilesTest, AppendedPiecesAreInTheFileAtOnceAndFinishRenames)
{
    const fs::path partial = folder / "report.csv.partial";
    const fs::path final = folder / "report.csv";
    ASSERT_TRUE(replaceFileAtomically(final, "an older report"));
    std::unique_ptr<AppendingFile> file = AppendingFile::create(partial);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append("header\r\n"));
    ASSERT_TRUE(file->append("row 1\r\n"));
    // Readable while the writer still holds it: what a killed run leaves.
    EXPECT_EQ(readFileBytes(partial), "header\r\nrow 1\r\n");
    ASSERT_TRUE(file->finish(final));
    EXPECT_FALSE(pathExists(partial));
    EXPECT_EQ(readFileBytes(final), "header\r\nrow 1\r\n");
    EXPECT_FALSE(file->append("late"));

    EXPECT_FALSE(AppendingFile::create(folder / "missing" / "x.partial"));
}

}  // namespace
}  // namespace text
