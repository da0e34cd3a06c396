// callbacksetup-cli apply on a computer that lets a process have few files
// open: the run says before sending that it lowers --parallel, and no
// terminal fails for want of a descriptor here.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace cli::test {
namespace {

#ifndef _WIN32
TEST(ApplyDescriptorsTest, ParallelIsLoweredToWhatTheDescriptorLimitAllows)
{
    // The program's hard limit is set for it alone; only root may raise ours back.
    if (::geteuid() != 0) GTEST_SKIP() << "lowering the hard descriptor limit needs root to undo";
    constexpr int kTerminals = 40;
    TestFolder folder;
    const std::string config = folder.path("config.ini").string();
    writeConfig(config, ConfigValues{});
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::string csv = "ip\n";
    for (int i = 0; i < kTerminals; ++i) {
        terminals.push_back(std::make_unique<Terminal>());
        csv += terminals.back()->ip() + "\n";
    }
    const std::string report = folder.path("report.csv").string();

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // 40 terminals at once would take 160 descriptors, and the sweep 40 more.
    const rlimit narrow{160, 160};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &narrow), 0);
    const RunResult run = runProgram({"apply", "--terminals", folder.write("terminals.csv", csv), "--config", config,
                                      "--report", report, "--settings", "task", "--parallel", "256"},
                                     "", [&](int) { ::setrlimit(RLIMIT_NOFILE, &before); });
    ::setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_EQ(run.code, 0) << run.err;
    std::smatch note;
    ASSERT_TRUE(std::regex_search(run.err, note, std::regex("sending to (\\d+) terminals at once, not 256: this "
                                                            "computer lets the run have only 160 files")))
        << run.err;
    EXPECT_LT(std::stoi(note[1]), kTerminals);
    EXPECT_GE(std::stoi(note[1]), 1);
    const std::string rows = folder.read("report.csv");
    std::size_t ok = 0;
    for (std::size_t at = rows.find(",ok,"); at != std::string::npos; at = rows.find(",ok,", at + 1)) ++ok;
    EXPECT_EQ(ok, static_cast<std::size_t>(kTerminals)) << rows;
    EXPECT_EQ(rows.find("本机"), std::string::npos) << rows;
}
#endif

}  // namespace
}  // namespace cli::test
