// callbacksetup-cli discover: finds the hosts that answer on the terminals'
// port in the given ranges (or this computer's subnets) and writes them as
// the terminal list that apply takes.

#include "Console.h"
#include "CommandHelp.h"
#include "Subcommands.h"

#include "discovery/AddressRanges.h"
#include "discovery/FoundList.h"
#include "discovery/LocalAdapters.h"
#include "discovery/PortScan.h"
#include "discovery/ScanRequest.h"
#include "discovery/ScanWording.h"
#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include "fleet/TerminalList.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <set>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

struct DiscoverOptions {
    std::vector<std::string> ranges;
    std::string out;
    std::string merge;
    int port = 8090;
    int timeoutMs = 800;
    int parallel = 256;
    bool allowPublic = false;
    bool force = false;
};


// The scan's texts in the user's language.
discovery::Wording wordingFor(const Environment& environment)
{
    return environment.language == text::Language::Chinese ? discovery::Wording::Chinese : discovery::Wording::English;
}

// One redrawn line on a console; elsewhere a line every few seconds.
class ScanProgressLine {
public:
    explicit ScanProgressLine(Environment& environment) : environment_(environment) {}

    void update(const discovery::ScanProgress& progress)
    {
        const auto now = Clock::now();
        const std::string line = discovery::progressLine(
            progress, std::chrono::duration<double>(now - start_).count(), wordingFor(environment_));
        if (environment_.outIsTerminal) {
            std::string padded = line;
            if (width_ > padded.size()) padded.append(width_ - padded.size(), ' ');
            environment_.out << "\r" << padded << std::flush;
            width_ = line.size();
        } else if (now - lastLine_ >= std::chrono::seconds(2) && progress.done < progress.total) {
            environment_.out << line << std::endl;
            lastLine_ = now;
        }
    }

    void finish()
    {
        if (width_ == 0) return;
        environment_.out << "\r" << std::string(width_, ' ') << "\r" << std::flush;
        width_ = 0;
    }

private:
    Environment& environment_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastLine_ = start_;
    std::size_t width_ = 0;
};

class DiscoverRun {
public:
    DiscoverRun(const DiscoverOptions& options, Environment& environment)
        : options_(options), environment_(environment)
    {
    }

    int run()
    {
        if (const int code = makePlan(); code != kExitOk) return code;
        if (const int code = readMergeList(); code != kExitOk) return code;
        if (const int code = openOutput(); code != kExitOk) return code;
        printPlan();
        scan();
        printHosts();
        return finish();
    }

private:
    int makePlan()
    {
        plan_ = discovery::planRequestedScan(options_.ranges, options_.allowPublic, discovery::localAdapters());
        for (const std::string& label : plan_.publicSubnetsLeftOut) {
            environment_.err << say("warning: ", "警告：")
                             << printableLine(discovery::publicSubnetLeftOutText(label, wordingFor(environment_)))
                             << say(" (name it as a range with --allow-public to scan it)",
                                    "（要扫描它，把它作为地址段写出并加 --allow-public）")
                             << "\n";
        }
        // The plan's message is English; the table of scan texts has the Chinese.
        const std::string refused = environment_.language == text::Language::Chinese
                                        ? discovery::refusalText(plan_.refusal, wordingFor(environment_))
                                        : plan_.message;
        if (plan_.problem == discovery::RangeProblem::Public) {
            return usageError(environment_, printableLine(refused) + say("; add --allow-public to scan it",
                                                                         " - 要扫描它，加 --allow-public"));
        }
        if (plan_.problem != discovery::RangeProblem::None) return usageError(environment_, printableLine(refused));
        return kExitOk;
    }

    int readMergeList()
    {
        if (options_.merge.empty()) return kExitOk;
        fleet::TerminalList list = fleet::readTerminalFile(options_.merge);
        if (list.error) {
            return usageError(environment_, inputErrorText(options_.merge, *list.error, environment_.language));
        }
        for (fleet::Terminal& terminal : list.terminals)
            listed_.push_back({std::move(terminal.ip), std::move(terminal.name), std::move(terminal.password)});
        return kExitOk;
    }

    // The list goes to --out, or back into the --merge list when no --out is
    // given. A new file is made now, so that a folder we cannot write to
    // stops the run before anything is scanned.
    int openOutput()
    {
        outPath_ = options_.out.empty() ? options_.merge : options_.out;
        if (options_.out.empty()) return kExitOk;
        if (text::pathExists(text::pathFromUtf8(outPath_)) && !options_.force) {
            return usageError(environment_, say("the file " + outPath_ + " exists already; use --force to overwrite it",
                                                "文件 " + outPath_ + " 已存在 - 换一个文件名，或用 --force 覆盖"));
        }
        if (outPath_ != options_.merge && !text::replaceFileAtomically(text::pathFromUtf8(outPath_), header()))
            return usageError(environment_, say("cannot write " + outPath_,
                                                "无法写入 " + outPath_ + " - 检查文件夹是否存在、磁盘空间"));
        return kExitOk;
    }

    // The list file's columns, and what the scan found.
    static std::string header() { return fleet::terminalListHeader({"found"}); }

    void printPlan()
    {
        environment_.out << discovery::planLine(plan_, scanOptions(), wordingFor(environment_)) << std::endl;
        if (plan_.fromAdapters) {
            environment_.out << discovery::adapterSubnetsHeading(wordingFor(environment_)) << "\n";
            for (const discovery::AddressRange& range : plan_.ranges)
                environment_.out << "  " << printableLine(range.label) << "\n";
            environment_.out.flush();
        }
    }

    discovery::ScanOptions scanOptions() const
    {
        discovery::ScanOptions scan;
        scan.port = static_cast<std::uint16_t>(options_.port);
        scan.connectTimeout = std::chrono::milliseconds(options_.timeoutMs);
        scan.parallel = static_cast<std::size_t>(options_.parallel);
        return scan;
    }

    void scan()
    {
        const discovery::ScanOptions scan = scanOptions();
        ScanProgressLine progress(environment_);
        discovery::ScanCallbacks callbacks;
        callbacks.progress = [&progress](const discovery::ScanProgress& now) { progress.update(now); };
        callbacks.probed = [this](const discovery::Probe& probe) {
            if (probe.outcome != discovery::ProbeOutcome::Cancelled) asked_.push_back(probe.address);
        };
        const auto start = Clock::now();
        result_ = discovery::scanPorts(plan_.addresses, scan, environment_.interrupted, callbacks);
        took_ = std::chrono::duration<double>(Clock::now() - start).count();
        progress.finish();
        std::sort(asked_.begin(), asked_.end());
        rows_ = discovery::foundList(listed_, result_.found, asked_);
    }

    void printHosts()
    {
        std::vector<const discovery::FoundRow*> shown;
        for (const discovery::FoundRow& row : rows_) {
            if (row.answered || row.found == discovery::kNotFound) shown.push_back(&row);
        }
        // By address, as a person scans the list for a gap.
        std::stable_sort(shown.begin(), shown.end(), [](const discovery::FoundRow* a, const discovery::FoundRow* b) {
            return discovery::parseIpv4Text(a->ip).value_or(0) < discovery::parseIpv4Text(b->ip).value_or(0);
        });
        for (const discovery::FoundRow* row : shown) {
            environment_.out << printableLine(row->ip);
            if (!row->name.empty()) environment_.out << " (" << printableLine(row->name) << ")";
            environment_.out << "  " << printableLine(row->found) << "\n";
        }
        environment_.out << discovery::summaryLine(result_.found.size(), result_.done,
                                                   static_cast<std::uint16_t>(options_.port), took_,
                                                   wordingFor(environment_))
                         << std::endl;
    }

    int finish()
    {
        int code = result_.found.empty() ? kExitFailed : kExitOk;
        if (!outPath_.empty()) {
            std::string bytes = header();
            for (const discovery::FoundRow& row : rows_)
                bytes += fleet::terminalListRecord(row.ip, row.name, row.password, {row.found});
            if (!text::replaceFileAtomically(text::pathFromUtf8(outPath_), bytes)) {
                environment_.err << say("error: cannot write ", "错误：无法写入 ") << outPath_ << "\n";
                code = kExitFailed;
            } else {
                const std::string rows = std::to_string(rows_.size());
                environment_.out << say("Terminal list: " + outPath_ + " (" + rows + (rows_.size() == 1 ? " row)" : " rows)"),
                                        "终端列表：" + outPath_ + "（" + rows + " 行）")
                                 << std::endl;
            }
        }
        if (result_.cancelled) {
            const std::string done = std::to_string(result_.done), all = std::to_string(plan_.addresses.size());
            environment_.err << say("Interrupted: " + done + " of " + all +
                                        " addresses were scanned; what was found is written.",
                                    "已中断：已扫描 " + done + " / " + all + " 个地址，找到的已写入。")
                             << "\n";
            return kExitInterrupted;
        }
        return code;
    }

    std::string say(std::string_view english, std::string_view chinese) const
    {
        return said(environment_.language, english, chinese);
    }

    const DiscoverOptions& options_;
    Environment& environment_;
    discovery::ScanPlan plan_;
    std::vector<discovery::ListedTerminal> listed_;
    std::string outPath_;
    discovery::ScanResult result_;
    std::vector<discovery::Ipv4> asked_;
    std::vector<discovery::FoundRow> rows_;
    double took_ = 0;
};

}  // namespace

Subcommand addDiscoverCommand(CLI::App& app, Environment& environment)
{
    auto options = std::make_shared<DiscoverOptions>();
    const text::Language language = environment.language;
    CLI::App* discover = app.add_subcommand(
        "discover", said(language, "Find the hosts that answer HTTP on the terminals' port and write them as a terminal list.", "查找在终端端口上回答 HTTP 的主机，并写成终端列表。"));
    discover->add_option("ranges", options->ranges,
                         said(language, "192.168.1.0/24 (/16 to /32), 192.168.1.20-60, 192.168.1.20-192.168.2.10 or one address "
                         "(default: the subnets of this computer's adapters, at most a /22 each)", "192.168.1.0/24（/16 到 /32）、192.168.1.20-60、192.168.1.20-192.168.2.10 或单个地址（默认：本机各网卡的网段，每个最多 /22）"));
    discover->add_option("--out", options->out, said(language, "Write the list (CSV: ip,name,password,found) to this file", "把列表（CSV：ip,name,password,found）写入此文件"));
    discover->add_option("--merge", options->merge,
                         said(language, "Keep the names and passwords of this list, add the new hosts, and mark listed terminals "
                         "that did not answer; written back to it unless --out is given", "保留此列表中的名称和密码，添加新找到的主机，并标出没有回答的已列终端；未给 --out 时写回此列表"));
    discover->add_option("--port", options->port, said(language, "The port to ask", "要询问的端口"))->check(CLI::Range(1, 65535))->capture_default_str();
    discover->add_option("--timeout", options->timeoutMs, said(language, "Connect time-out in milliseconds", "连接超时（毫秒）"))
        ->check(CLI::Range(1, 60000))
        ->capture_default_str();
    discover->add_option("--parallel", options->parallel, said(language, "Connection attempts at once, 1 to 1024", "同时尝试的连接数，1 到 1024"))
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    discover->add_flag("--allow-public", options->allowPublic,
                       said(language, "Also scan addresses outside 10/8, 172.16/12, 192.168/16, 169.254/16 and 127/8", "也扫描 10/8、172.16/12、192.168/16、169.254/16 和 127/8 以外的地址"));
    discover->add_flag("--force", options->force, said(language, "Overwrite an existing --out file", "覆盖已有的 --out 文件"));
    return {discover, [options, &environment] { return DiscoverRun(*options, environment).run(); }};
}

}  // namespace cli
