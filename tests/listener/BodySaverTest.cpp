// Saved bodies: names made only of time, sender and counter, no overwrite.

#include "listener/BodySaver.h"
#include "listener/LocalTime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <string>

namespace listener {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own below the temporary directory. SetUp builds just the
// path, so a test creates the folder itself or leaves that to BodySaver.
class BodySaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs side by side apart, the test's name the tests within a run.
        folder_ = fs::temp_directory_path() /
                  ("listener-bodies-" + std::to_string(std::random_device{}()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Runs after failed assertions too, and a folder that was not created is no error for
    // remove_all.
    void TearDown() override { fs::remove_all(folder_); }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

TEST_F(BodySaverTest, NamesComeFromTimeSenderAndCounterOnly) {
    BodySaver saver(folder_ / "nested");
    ASSERT_FALSE(saver.prepare().failed);
    const Clock::time_point at = Clock::from_time_t(1700000000) + std::chrono::milliseconds(42);

    // The length is given because the NUL would end the literal early: 7 characters of JSON, the
    // NUL and 0xFF make 9.
    const std::string body("{\"a\":1}\0\xff", 9);
    const SaveOutcome first = saver.save(at, "127.0.0.2", body);
    const SaveOutcome second = saver.save(at, "fe80::1%eth0", "x");
    ASSERT_FALSE(first.failed) << first.errorText;
    ASSERT_FALSE(second.failed) << second.errorText;
    EXPECT_EQ(first.file, folder_ / "nested" / (formatFileTimestamp(at) + "_127.0.0.2_000001.bin"));
    // The counter runs on across senders, and the characters ':' and '%' of the address each
    // become '-'.
    EXPECT_EQ(second.file.filename(), formatFileTimestamp(at) + "_fe80--1-eth0_000002.bin");
    EXPECT_EQ(contents(first.file), body);

    // Listing the whole tree shows that saving leaves nothing else behind, such as a temporary
    // file.
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) files.insert(entry.path());
    EXPECT_EQ(files, (std::set<fs::path>{folder_ / "nested", first.file, second.file}));
}

TEST_F(BodySaverTest, AnExistingFileIsNeverReplaced) {
    const Clock::time_point at = Clock::now();
    fs::create_directories(folder_);
    // The name a new saver would try first; finding it taken, the saver moves on to counter
    // 000002.
    const fs::path taken = folder_ / (formatFileTimestamp(at) + "_127.0.0.2_000001.bin");
    std::ofstream(taken) << "earlier run";

    BodySaver saver(folder_);
    const SaveOutcome saved = saver.save(at, "127.0.0.2", "new");
    ASSERT_FALSE(saved.failed);
    EXPECT_EQ(saved.file.filename(), formatFileTimestamp(at) + "_127.0.0.2_000002.bin");
    EXPECT_EQ(contents(taken), "earlier run");
}

TEST_F(BodySaverTest, AFileWhereTheFolderShouldBeIsReported) {
    std::ofstream(folder_) << "a file";
    const SaveOutcome prepared = BodySaver(folder_).prepare();
    EXPECT_TRUE(prepared.failed);
    EXPECT_NE(prepared.errorText.find(folder_.filename().string()), std::string::npos) << prepared.errorText;
    fs::remove(folder_);
}

}  // namespace
}  // namespace listener
