// resource_bench: what a run of callbacksetup-cli apply takes of this
// computer, on loopback terminals at port 8090. Two parts:
//
//   endless      256 terminals (127.3.0.1 on) that answer "200 OK" with an
//                endless body, at --parallel 256: peak memory at most 100 MiB
//                (each answer is read only so far)
//   descriptors  4,096 terminals (127.4.0.1 on) at --parallel 256, with apply
//                under `ulimit -n 1024` as on many installers' computers: no
//                terminal fails for a reason of this computer's (the run
//                lowers --parallel to what fits instead)
//
// Prints each figure with its goal and whether it was met.
//
//   resource_bench [--only endless|descriptors]

#include "BenchSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kUrlBase = "http://192.0.2.10:8888/";
const std::string kPassword = "bench-pass";
const std::string kReply =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"success\":true}";
// A body that ends when the connection does (a length announced beyond
// the client's limit would be refused unread), then filler for as long as
// it is read.
const std::string kEndlessReply =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"success\":true,\"x\":\"";
constexpr double kEndlessMemoryGoalMiB = 100;
// Where the bench stops a run that keeps what it reads.
constexpr double kEndlessCeilingMiB = 1024;
constexpr std::size_t kDescriptorLimit = 1024;

std::string ipFrom(const char* prefix, int i)
{
    const int host = 1 + i;
    return std::string(prefix) + std::to_string(host / 256) + "." + std::to_string(host % 256);
}

// Terminals listening on `count` addresses from `prefix`; the list written to `list`.
bool listenAll(bench::StandInTerminals& terminals, const char* prefix, int count, const std::filesystem::path& list)
{
    std::string csv = "ip,name\n";
    for (int i = 0; i < count; ++i) {
        const std::string ip = ipFrom(prefix, i);
        csv += ip + ",terminal " + std::to_string(i + 1) + "\n";
        if (!terminals.listen(ip)) return false;
    }
    std::ofstream(list) << csv;
    terminals.start();
    return true;
}

bool runEndless(const std::filesystem::path& folder, const std::string& config)
{
    constexpr int kTerminals = 256;
    bench::StandInTerminals terminals(kEndlessReply, 2, bench::StandInTerminals::Answer::Endless);
    const auto list = folder / "endless-terminals.csv";
    const auto report = folder / "endless-report.csv";
    if (!listenAll(terminals, "127.3.", kTerminals, list)) return false;
    std::printf("\nendless: %d terminals from 127.3.0.1 answering an endless body; --parallel 256, the heartbeat\n",
                kTerminals);
    const bench::ChildRun apply = bench::runQuietlyWithin(
        kEndlessCeilingMiB, {CALLBACKSETUP_CLI_PATH, "apply", "--terminals", list.string(), "--config", config,
                             "--report", report.string(), "--settings", "heartbeat", "--parallel", "256"});
    if (apply.stoppedAtCeiling) std::printf("apply passed %s and was stopped\n", bench::mebibytes(kEndlessCeilingMiB).c_str());
    const bench::ReportCounts rows = bench::countReportRows(report.string());
    std::printf("exit code %d; run time %s; report: %d ok, %d unconfirmed, %d failed, %d skipped\n", apply.code,
                bench::seconds(apply.seconds).c_str(), rows.ok, rows.unconfirmed, rows.failed, rows.skipped);
    bench::printFigure("apply peak memory:", bench::mebibytes(apply.peakMiB),
                       "<= " + bench::mebibytes(kEndlessMemoryGoalMiB),
                       !apply.stoppedAtCeiling && apply.peakMiB <= kEndlessMemoryGoalMiB);
    return true;
}

bool runDescriptors(const std::filesystem::path& folder, const std::string& config)
{
    constexpr int kTerminals = 4096;
    constexpr int kSettings = 7;
    bench::StandInTerminals terminals(kReply, 2);
    const auto list = folder / "descriptors-terminals.csv";
    const auto report = folder / "descriptors-report.csv";
    if (!listenAll(terminals, "127.4.", kTerminals, list)) return false;
    std::printf("\ndescriptors: %d terminals from 127.4.0.1; --parallel 256 under ulimit -n %zu; seven settings each\n",
                kTerminals, kDescriptorLimit);
    const bench::ChildRun apply = bench::runQuietlyWithDescriptors(
        kDescriptorLimit, {CALLBACKSETUP_CLI_PATH, "apply", "--terminals", list.string(), "--config", config,
                           "--report", report.string(), "--parallel", "256"});
    const bench::ReportCounts rows = bench::countReportRows(report.string());
    const int local = bench::countLocalFailures(report.string());
    std::printf("exit code %d (0 expected); run time %s; peak %s; report: %d ok, %d failed, %d skipped\n", apply.code,
                bench::seconds(apply.seconds).c_str(), bench::mebibytes(apply.peakMiB).c_str(), rows.ok, rows.failed,
                rows.skipped);
    bench::printFigure("rows ok:", std::to_string(rows.ok), std::to_string(kTerminals * kSettings),
                       rows.ok == kTerminals * kSettings);
    bench::printFigure("rows failed here:", std::to_string(local), "0", local == 0 && rows.ok > 0);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string only;
    if (argc == 3 && std::string(argv[1]) == "--only") {
        only = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: resource_bench [--only endless|descriptors]\n");
        return 2;
    }
    bench::raiseDescriptorLimit(16384);

    const bench::BenchFolder made = bench::makeBenchFolder("resource-bench", "config.ini", kUrlBase, kPassword);
    if (made.config.empty()) return 1;
    const std::filesystem::path& folder = made.folder;
    const std::string& config = made.config;

    int status = 0;
    if ((only.empty() || only == "endless") && !runEndless(folder, config)) status = 1;
    if ((only.empty() || only == "descriptors") && !runDescriptors(folder, config)) status = 1;
    std::filesystem::remove_all(folder);
    return status;
}
