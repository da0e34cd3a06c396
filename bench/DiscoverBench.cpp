// discover_bench: callbacksetup-cli discover over 127.0.0.0/22 (1,022
// addresses, this computer's 127.0.0.1 left out) on port 8090: 40 answering
// terminals, 100 switched off (a listener whose accept queue is full, so a
// connect times out), every other address refusing. At the defaults (256 at
// once, 0.8 s connect time-out) the run should cost at most two time-outs
// and stay small. Prints each figure with its goal and whether it was met.

#include "BenchSupport.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTerminals = 40;
constexpr std::size_t kSwitchedOff = 100;
constexpr double kTimeGoalSeconds = 2 * 0.8;
constexpr double kMemoryGoalMiB = 30.0;

// 127.0.0.0 + offset; offsets 1 to 1022 are the /22's hosts.
std::string hostIp(int offset)
{
    return "127.0." + std::to_string(offset / 256) + "." + std::to_string(offset % 256);
}

bool isTerminal(int offset) { return offset % 25 == 0; }   // 25, 50, ... 1000: 40 of them
bool isSwitchedOff(int offset) { return offset % 10 == 7; }  // the first 100 of 7, 17, ...

// What a terminal answers to a path it does not know.
const std::string kReply = "HTTP/1.1 404 Not Found\r\nServer: terminal\r\nContent-Type: application/json\r\n"
                           "Content-Length: 17\r\nConnection: close\r\n\r\n{\"success\":false}";

}  // namespace

int main()
{
    bench::raiseDescriptorLimit();
    const auto folder = std::filesystem::temp_directory_path() / ("discover-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    bench::StandInTerminals terminals(kReply, 1);
    std::vector<bench::BlackHole> holes;
    for (int offset = 2; offset <= 1022; ++offset) {
        const std::string ip = hostIp(offset);
        if (isSwitchedOff(offset) && holes.size() < kSwitchedOff) {
            holes.emplace_back(ip);
            if (!holes.back().full()) return 1;
        } else if (isTerminal(offset) && !terminals.listen(ip)) {
            return 1;
        }
    }
    terminals.start();
    std::printf("127.0.0.0/22 port 8090: %zu terminals, %zu switched off, the rest refusing\n", terminals.size(),
                holes.size());

    const std::string list = (folder / "found.csv").string();
    const bench::ChildRun run = bench::runQuietly({CALLBACKSETUP_CLI_PATH, "discover", "127.0.0.0/22", "--out", list});
    int rows = -1;  // the header is not a host
    std::ifstream found(list);
    for (std::string line; std::getline(found, line);) ++rows;

    std::printf("exit code %d (0 expected: hosts were found)\n", run.code);
    bench::printFigure("hosts found:", std::to_string(rows), std::to_string(kTerminals), rows == kTerminals);
    bench::printFigure("run time:", bench::seconds(run.seconds), "<= " + bench::seconds(kTimeGoalSeconds),
                       run.seconds <= kTimeGoalSeconds);
    bench::printFigure("peak memory:", bench::mebibytes(run.peakMiB), "<= " + bench::mebibytes(kMemoryGoalMiB),
                       run.peakMiB <= kMemoryGoalMiB);
    std::filesystem::remove_all(folder);
    return 0;
}
