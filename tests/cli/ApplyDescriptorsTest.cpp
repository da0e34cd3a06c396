// callbacksetup-cli apply on a computer that lets a process have few files
// open: the run says before sending that it lowers --parallel, and no
// terminal fails for want of a descriptor here.

#include "CliTestSupport.h"

#include "testsupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace cli::test {
namespace {

#if defined(__GLIBC__)
// The real program with its descriptor limit set as an installer's
// `ulimit -n` sets it, and none of this process's descriptors.
RunResult runWithDescriptorLimit(int limit, const std::vector<std::string>& args)
{
    TestFolder streams;
    const std::string out = streams.path("out").string();
    const std::string err = streams.path("err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                                  CALLBACKSETUP_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    RunResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = streams.read("out");
    result.err = streams.read("err");
    return result;
}

TEST(ApplyDescriptorsTest, ParallelIsLoweredToWhatTheDescriptorLimitAllows)
{
    constexpr int kTerminals = 40;
    // The note in the user's language; the numbers and the option names as they are.
    const struct {
        const char* locale;
        std::regex note;
    } cases[] = {
        {"C.UTF-8", std::regex("note: sending to (\\d+) terminals at once, not 256: this computer lets the run have "
                               "only 160 files")},
        {"zh_CN.UTF-8", std::regex("注意：同时发送给 (\\d+) 台终端，而不是 256 台：本机只允许同时打开 160 个文件和连接"
                                   "（ulimit -n）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        testsupport::ScopedEnvironment locale;
        locale.set("LC_ALL", c.locale);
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

        // 40 terminals at once would take 160 descriptors, and the sweep 40 more.
        const RunResult run =
            runWithDescriptorLimit(160, {"apply", "--terminals", folder.write("terminals.csv", csv), "--config", config,
                                         "--report", report, "--settings", "task", "--parallel", "256"});

        EXPECT_EQ(run.code, 0) << run.err;
        std::smatch note;
        ASSERT_TRUE(std::regex_search(run.err, note, c.note)) << run.err;
        EXPECT_LT(std::stoi(note[1]), kTerminals);
        EXPECT_GE(std::stoi(note[1]), 1);
        const std::string rows = folder.read("report.csv");
        std::size_t ok = 0;
        for (std::size_t at = rows.find(",task,ok,"); at != std::string::npos; at = rows.find(",task,ok,", at + 1)) ++ok;
        EXPECT_EQ(ok, static_cast<std::size_t>(kTerminals)) << rows;
        EXPECT_EQ(rows.find("本机"), std::string::npos) << rows;
    }
}
#endif

}  // namespace
}  // namespace cli::test
