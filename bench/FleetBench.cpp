// fleet_bench: callbacksetup-cli apply over whole sites of loopback
// terminals on port 8090, some switched off (a listener whose accept queue is
// full, so a connect times out), at the defaults (32 terminals at once, seven
// settings each). Three sites:
//
//   site    127.0.0.2-255: 254 terminals, 25 switched off; at most two
//           connect time-outs (4 s) and 50 MiB
//   large   127.1.0.1 on: 4,096 terminals, 410 switched off; at most 2.5 s
//           and 48 MiB (every connect of the sweep in flight at once: one
//           connect time-out in all)
//   huge    127.1.0.0/19: 8,192 terminals, 820 switched off; at most 3 s and
//           96 MiB
//
// and, for the first, a loop of one `callbacksetup-cli set` per terminal and
// setting to compare with. Prints each figure with its goal and whether it was
// met. The huge site needs some 12,000 descriptors here: the bench raises its
// own limit (as root beyond the hard one), and apply inherits it.
//
//   fleet_bench [--skip-loop] [--only site|large|huge]   (the loop pays one 2 s
//                                 time-out per setting of every switched-off
//                                 terminal: ~6 minutes)

#include "BenchSupport.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSettings[] = {"heartbeat", "task", "task-result", "photo", "event", "qrcode", "identify"};
const char* const kUrlControls[] = {"heartEdit", "TaskInterfaceEdit", "TaskProcessingResultsEdit",
                                    "ImgRegCallBackEdit", "eventCallBackEdit", "QRCodeCallbackEdit",
                                    "IdentifyCallBackEdit"};
const std::string kUrlBase = "http://192.0.2.10:8888/";
const std::string kPassword = "bench-pass";
const std::string kReply =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"success\":true}";

struct Site {
    const char* name;
    std::vector<std::string> ips;
    std::vector<bool> off;
    double timeGoal;
    double memoryGoal;
};

Site smallSite()
{
    Site site{"site", {}, {}, 4.0, 50.0};
    for (int host = 2; host <= 255; ++host) {
        site.ips.push_back("127.0.0." + std::to_string(host));
        site.off.push_back(host % 10 == 5 && host < 250);  // every tenth from .5 to .245: 25
    }
    return site;
}

Site largeSite()
{
    Site site{"large", {}, {}, 2.5, 48.0};
    for (int i = 0; i < 4096; ++i) {
        const int host = 1 + i;  // 127.1.0.1 to 127.1.16.0
        site.ips.push_back("127.1." + std::to_string(host / 256) + "." + std::to_string(host % 256));
        site.off.push_back(i % 10 == 5);  // 410
    }
    return site;
}

Site hugeSite()
{
    Site site{"huge", {}, {}, 3.0, 96.0};
    for (int i = 0; i < 8192; ++i) {
        site.ips.push_back("127.1." + std::to_string(i / 256) + "." + std::to_string(i % 256));  // 127.1.0.0/19
        site.off.push_back(i * 820 % 8192 < 820);  // 820, evenly spread
    }
    return site;
}

// Runs apply over the site; false when the site could not be set up.
bool runSite(const Site& site, const std::filesystem::path& folder, const std::string& config, bool loop)
{
    bench::StandInTerminals terminals(kReply, 2);
    std::vector<std::string> offIps;
    std::string csv = "ip,name\n";
    for (std::size_t i = 0; i < site.ips.size(); ++i) {
        csv += site.ips[i] + ",terminal " + std::to_string(i + 1) + "\n";
        if (site.off[i])
            offIps.push_back(site.ips[i]);
        else if (!terminals.listen(site.ips[i]))
            return false;
    }
    const std::vector<bench::BlackHole> holes = bench::switchOff(offIps);
    if (holes.size() != offIps.size()) return false;
    const auto list = folder / (std::string(site.name) + "-terminals.csv");
    const auto report = folder / (std::string(site.name) + "-report.csv");
    std::ofstream(list) << csv;
    terminals.start();

    std::printf("\n%s: %zu terminals from %s on port 8090, %zu switched off; %zu settings each\n", site.name,
                site.ips.size(), site.ips.front().c_str(), holes.size(), std::size(kSettings));
    bench::waitForTimeWaitToClear();
    const bench::ChildRun apply = bench::runQuietly({CALLBACKSETUP_CLI_PATH, "apply", "--terminals", list.string(),
                                                     "--config", config, "--report", report.string()});
    const bench::ReportCounts rows = bench::countReportRows(report.string());
    std::printf("exit code %d (1 expected: the switched-off ones fail); report: %d ok, %d refused, %d unconfirmed, "
                "%d failed, %d skipped\n",
                apply.code, rows.ok, rows.refused, rows.unconfirmed, rows.failed, rows.skipped);
    const std::size_t expectedOk = (site.ips.size() - holes.size()) * std::size(kSettings);
    bench::printFigure("rows ok:", std::to_string(rows.ok), std::to_string(expectedOk),
                       rows.ok == static_cast<int>(expectedOk));
    bench::printFigure("apply run time:", bench::seconds(apply.seconds), "<= " + bench::seconds(site.timeGoal),
                       apply.seconds <= site.timeGoal);
    std::printf("%-26s %s (the stand-in terminals' not counted)\n", "apply processor time:",
                bench::seconds(apply.cpuSeconds).c_str());
    bench::printFigure("apply peak memory:", bench::mebibytes(apply.peakMiB), "<= " + bench::mebibytes(site.memoryGoal),
                       apply.peakMiB <= site.memoryGoal);

    if (loop) {
        const auto start = Clock::now();
        int failures = 0;
        for (const std::string& ip : site.ips) {
            for (std::size_t i = 0; i < std::size(kSettings); ++i) {
                const bench::ChildRun set = bench::runQuietly({CALLBACKSETUP_CLI_PATH, "set", kSettings[i], "--ip", ip,
                                                               "--pass", kPassword, "--url", kUrlBase + kUrlControls[i]});
                failures += set.code != 0 ? 1 : 0;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("loop of set:  %.2f s (%d of %zu calls failed); loop / apply %.1f x\n", seconds, failures,
                    site.ips.size() * std::size(kSettings), seconds / apply.seconds);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool skipLoop = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--skip-loop") skipLoop = true;
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else {
            std::fprintf(stderr, "usage: fleet_bench [--skip-loop] [--only site|large|huge]\n");
            return 2;
        }
    }
    bench::raiseDescriptorLimit(32768);

    const bench::BenchFolder made = bench::makeBenchFolder("fleet-bench", "config.ini", kUrlBase, kPassword);
    if (made.config.empty()) return 1;
    const std::filesystem::path& folder = made.folder;
    const std::string& config = made.config;

    int status = 0;
    for (const Site& site : {smallSite(), largeSite(), hugeSite()}) {
        if (!only.empty() && only != site.name) continue;
        if (!runSite(site, folder, config, !skipLoop && std::string(site.name) == "site")) status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
