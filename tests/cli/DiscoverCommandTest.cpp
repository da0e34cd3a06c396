// callbacksetup-cli discover on a made-up site on a loopback /24: the plan,
// the hosts found and the list written; input it refuses before scanning;
// merging into a list; Ctrl+C; the list fed to apply --verify unchanged.
// The subnets of this computer's adapters are scanned only inside a private
// network namespace the test makes (as root), never on this machine's own.

#include "CliTestSupport.h"

#include "discoverytest/LoopbackSite.h"
#include "testsupport/HeartbeatTerminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cli::test {
namespace {

using namespace std::chrono_literals;
using discoverytest::LoopbackSite;
using Clock = std::chrono::steady_clock;

// Runs the discover command end to end and compares its exit code, its console text and the bytes
// of its CSV list with what a known network must give. A typical test puts a few hosts on a
// LoopbackSite, calls runInProcess with the site's port and reads the list back from a TestFolder.
// The interrupt test starts a real process instead, and the namespace tests go through a shell
// that builds a network first. The exit codes are shared ground: 0 when a host answered, 1 when
// none did, 2 for refused input, 130 after an interrupt.
const std::string kBom = "\xEF\xBB\xBF";
// Lists are matched byte for byte: the three-byte UTF-8 mark, this header, then rows ending in
// CRLF. A host with neither name nor password therefore reads as its address, three commas and the
// found text.
const std::string kHeader = "ip,name,password,found\r\n";

// The text found for this answer, "HTTP 404, Server: lighttpd", contains a comma, so the CSV field
// has to be quoted while the console line shows it bare.
std::string lighttpd404()
{
    return discoverytest::httpAnswer("HTTP/1.1 404 Not Found", "Server: lighttpd\r\n", "");
}

// The scan reports the names of the JSON members in body order, "JSON: success, msg", and leaves
// out their values.
std::string terminalJson()
{
    return discoverytest::httpAnswer("HTTP/1.1 200 OK", "Content-Type: application/json\r\n",
                                     "{\"success\":false,\"msg\":\"no such route\"}");
}

// The output without the progress lines, which come as time passes.
std::string withoutProgress(const std::string& out)
{
    // Matches a whole line such as "120/254 addresses, 3 found, 1.2 s" with its newline. How many
    // of these appear depends on timing, so they must go before the rest can be compared as exact
    // text. Static, so the pattern is compiled once.
    static const std::regex progress("\\d+/\\d+ addresses, \\d+ found, [0-9.]+ s\n");
    return std::regex_replace(out, progress, "");
}

TEST(DiscoverCommandTest, FindsTheHostsOfASiteAndWritesTheList)
{
    LoopbackSite site;
    // The hosts are added in the order 10, 3, 200, 150 but expected as 3, 10, 150, 200, which
    // shows that both the output and the list are sorted by address.
    site.terminal(10, terminalJson());
    site.terminal(3, lighttpd404());
    site.silent(200);
    // Port open, but the greeting is not HTTP. It must be reported just like host 200, which says
    // nothing at all.
    site.terminal(150, "SSH-2.0-OpenSSH_9.2\r\n");
    // Host 99 leaves a connect hanging until the 400 ms time-out, so it must be missing from the
    // results. Where the accept queue cannot be filled this host cannot be imitated, and the test
    // is skipped.
    if (!site.switchedOff(99)) GTEST_SKIP() << "a listener's accept queue does not fill here";
    TestFolder folder;
    const std::string out = folder.path("found.csv").string();

    const RunResult run =
        runInProcess({"discover", site.block(), "--port", std::to_string(site.port()), "--timeout", "400", "--out", out});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // A /24 gives 254 addresses, 256 less the network and broadcast ones, and 400 ms is printed as
    // 0.4 s. The text stops at "scanned in " because the seconds after it differ from run to run.
    const std::string expectedOut =
        "1 range, 254 addresses, port " + std::to_string(site.port()) + ", 256 at once, at most 0.4 s each\n" +
        site.address(3) + "  HTTP 404, Server: lighttpd\n" + site.address(10) + "  HTTP 200, JSON: success, msg\n" +
        site.address(150) + "  open, no HTTP answer\n" + site.address(200) + "  open, no HTTP answer\n" +
        "4 hosts answered on port " + std::to_string(site.port()) + " (254 addresses scanned in ";
    // Compares just the leading part of the output, cut to the length of the expected text.
    EXPECT_EQ(withoutProgress(run.out).substr(0, expectedOut.size()), expectedOut) << run.out;
    EXPECT_NE(run.out.find("Terminal list: " + out + " (4 rows)"), std::string::npos) << run.out;
    EXPECT_EQ(folder.read("found.csv"), kBom + kHeader + site.address(3) + ",,,\"HTTP 404, Server: lighttpd\"\r\n" +
                                            site.address(10) + ",,,\"HTTP 200, JSON: success, msg\"\r\n" +
                                            site.address(150) + ",,,\"open, no HTTP answer\"\r\n" +
                                            site.address(200) + ",,,\"open, no HTTP answer\"\r\n");
}

TEST(DiscoverCommandTest, NoHostFoundEndsWithOne)
{
    // The site has no hosts, so its port is known but nothing answers there. The short form
    // "240-250" includes both ends, which makes 11 addresses.
    LoopbackSite site;
    const RunResult run =
        runInProcess({"discover", site.address(240) + "-250", "--port", std::to_string(site.port())}, "", true);
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    // On a console the progress line is redrawn in place, then wiped.
    EXPECT_NE(run.out.find("\r11/11 addresses, 0 found, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 range, 11 addresses"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 hosts answered"), std::string::npos) << run.out;
}

// A Chinese user reads the plan, the summary and where the list went in Chinese.
TEST(DiscoverCommandTest, AChineseUserReadsTheScanInChinese)
{
    LoopbackSite site;
    TestFolder folder;
    const std::string out = folder.path("found.csv").string();
    const std::string port = std::to_string(site.port());
    const RunResult run = runInProcess(
        {"discover", site.address(240) + "-250", "--port", port, "--out", out}, "", false, text::Language::Chinese);
    // Finding nothing still writes the list, here with 0 rows, although the exit code is 1.
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    for (const std::string& part : {"1 个地址段，11 个地址，端口 " + port, "端口 " + port + " 有 0 台应答（扫描 11 个地址，用时 ",
                                    "终端列表：" + out + "（0 行）\n"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
}

TEST(DiscoverCommandTest, BadInputStopsTheRunBeforeAnythingIsAsked)
{
    LoopbackSite site;
    // A host that would answer: most cases name its block as well as the bad value, so a scan
    // begun too early would show up in the connection count at the end.
    site.terminal(10, terminalJson());
    TestFolder folder;
    const std::string existing = folder.write("existing.csv", "ip\n");
    const std::string badList = folder.write("bad.csv", "ip,name\n" + site.address(10) + ",A\n1.2.3.256,B\n");
    const std::string out = folder.path("out.csv").string();
    const std::string port = std::to_string(site.port());
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each case spoils one thing, and the error has to name it. Where a good block comes first,
    // the bad argument after it must stop the whole run, not just its own part.
    const Case cases[] = {
        {{site.block(), "10.0.0.0/8"}, "\"10.0.0.0/8\": a block is /16 to /32"},
        {{site.address(60) + "-20"}, "ends before it starts"},
        {{site.block(), "1.2.3.256"}, "\"1.2.3.256\": invalid IP address"},
        {{site.block(), "198.51.100.0/24"}, "outside the private networks (10/8, 172.16/12, 192.168/16, 169.254/16 and "
                                            "127/8); add --allow-public to scan it"},
        {{site.block(), "terminal.local"}, "only IPv4 is scanned"},
        {{site.block(), "--out", existing}, "exists already; use --force to overwrite it"},
        {{site.block(), "--merge", folder.path("missing.csv").string()}, "missing.csv: cannot read the file"},
        {{site.block(), "--merge", badList}, "bad.csv, line 3: invalid IP address"},
        {{site.block(), "--port", "0"}, "--port"},
        {{site.block(), "--parallel", "2000"}, "--parallel"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"discover", "--out", out};
        // A case that brings its own --out or --port replaces the default instead of adding a
        // second one, so the value under test is the one that counts.
        if (std::find(c.args.begin(), c.args.end(), "--out") != c.args.end()) args = {"discover"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (std::find(c.args.begin(), c.args.end(), "--port") == c.args.end()) args.insert(args.end(), {"--port", port});
        const RunResult run = runInProcess(args);
        EXPECT_EQ(run.code, 2) << c.error << ": " << run.out << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // Refused input must leave no list behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.error;
    }
    // The refused --out case must not have touched the file it named.
    EXPECT_EQ(folder.read("existing.csv"), "ip\n");
    EXPECT_EQ(site.connections(), 0);
}

TEST(DiscoverCommandTest, ForceOverwritesAnExistingList)
{
    LoopbackSite site;
    site.terminal(10, lighttpd404());
    TestFolder folder;
    // The old content must be gone altogether: the final comparison covers the whole file, so a
    // leftover or appended line would fail it.
    const std::string out = folder.write("found.csv", "old\n");
    const RunResult run = runInProcess(
        {"discover", site.address(10), "--port", std::to_string(site.port()), "--out", out, "--force"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(folder.read("found.csv"), kBom + kHeader + site.address(10) + ",,,\"HTTP 404, Server: lighttpd\"\r\n");
}

TEST(DiscoverCommandTest, MergeKeepsTheListAndMarksWhoDidNotAnswer)
{
    LoopbackSite site;
    site.terminal(10, lighttpd404());
    site.terminal(30, terminalJson());
    TestFolder folder;
    // Each row stands for one kind of merge: Gate 1 answers, Gate 2 is scanned but silent, Lobby
    // is a host name and Far lies outside the block. The columns start as name, ip and are written
    // back as ip, name. Lobby's password is pw "3", whose doubled quotes have to survive reading
    // and writing.
    const std::string list = folder.write(
        "site.csv", kBom + "name,ip,password,found\r\nGate 1," + site.address(10) + ",pw-1,old text\r\n" +
                        "Gate 2," + site.address(20) + ",,\r\nLobby,lobby.local,\"pw \"\"3\"\"\",\r\nFar,192.168.50.5,,\r\n");

    // Without --out, the merged result replaces the file given to --merge, and no --force is
    // needed for that.
    const RunResult run = runInProcess({"discover", site.block(), "--port", std::to_string(site.port()), "--merge", list});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(site.address(10) + " (Gate 1)  HTTP 404, Server: lighttpd\n" + site.address(20) +
                           " (Gate 2)  not found\n" + site.address(30) + "  HTTP 200, JSON: success, msg\n"),
              std::string::npos)
        << run.out;
    // Written back into the list: its rows in their order, then the new host.
    EXPECT_EQ(folder.read("site.csv"),
              kBom + kHeader + site.address(10) + ",Gate 1,pw-1,\"HTTP 404, Server: lighttpd\"\r\n" +
                  site.address(20) + ",Gate 2,,not found\r\n" + "lobby.local,Lobby,\"pw \"\"3\"\"\",not scanned\r\n" +
                  "192.168.50.5,Far,,not scanned\r\n" + site.address(30) + ",,,\"HTTP 200, JSON: success, msg\"\r\n");

    // The merged list is a terminal list again, with the found column ignored.
    const RunResult again = runInProcess({"discover", site.address(30), "--port", std::to_string(site.port()),
                                          "--merge", list, "--out", folder.path("second.csv").string()});
    EXPECT_EQ(again.code, 0) << again.err;
    // This run asks host 30 alone, so Gate 1's earlier "HTTP 404" must turn into "not scanned":
    // the found column describes the latest run, not the history.
    EXPECT_NE(folder.read("second.csv").find(site.address(10) + ",Gate 1,pw-1,not scanned\r\n"), std::string::npos)
        << folder.read("second.csv");
}

#ifndef _WIN32

TEST(DiscoverCommandTest, CtrlCWritesWhatWasFoundSoFar)
{
    LoopbackSite site;
    site.terminal(1, lighttpd404());
    // Four hosts whose connects hang. With the 30 s time-out below they keep the scan busy until
    // the signal arrives.
    for (int host = 2; host <= 5; ++host) {
        if (!site.switchedOff(host)) GTEST_SKIP() << "a listener's accept queue does not fill here";
    }
    TestFolder folder;
    const std::string out = folder.path("found.csv").string();
    const auto start = Clock::now();
    // Needs a process of its own, since SIGINT sent to an in-process run would hit the test
    // program itself.
    const RunResult run = runProgram(
        {"discover", site.address(1) + "-5", "--port", std::to_string(site.port()), "--timeout", "30000", "--out", out},
        "",
        [&](int pid) {
            // Once the terminal has been found the rest hang in their connects.
            for (int i = 0; i < 200 && folder.read("found.csv").empty(); ++i) std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(700ms);
            ::kill(pid, SIGINT);
        });
    // Well under the 30 s time-out, so the run must have ended by the signal and not by waiting
    // the connects out.
    EXPECT_LT(Clock::now() - start, 10s);
    // 130 is the shell convention for a program ended by SIGINT, 128 plus signal number 2.
    EXPECT_EQ(run.code, 130) << run.out << run.err;
    // The four connects still pending do not count as scanned, hence 1 of 5.
    EXPECT_NE(run.err.find("Interrupted: 1 of 5 addresses were scanned; what was found is written."), std::string::npos)
        << run.err;
    EXPECT_EQ(folder.read("found.csv"), kBom + kHeader + site.address(1) + ",,,\"HTTP 404, Server: lighttpd\"\r\n");
}

#endif

TEST(DiscoverCommandTest, TheListFeedsApplyAndVerifyUnchanged)
{
    TestFolder folder;
    // The settings point the terminals to this port for their callbacks, so it must be free when
    // apply runs.
    const std::uint16_t callbackPort = testsupport::unusedLoopbackPort();
    ConfigValues values;
    values.urlBase = "http://127.0.0.1:" + std::to_string(callbackPort) + "/";
    const std::string config = folder.path("config.ini").string();
    writeConfig(config, values);
    std::vector<std::unique_ptr<testsupport::HeartbeatTerminal>> terminals;
    for (int i = 0; i < 2; ++i) {
        // Another program may hold port 8090 on the address tried, so each failure moves on to the
        // next loopback address. After the 21st failure for one terminal the exception ends the
        // test.
        for (int attempt = 0;; ++attempt) {
            try {
                terminals.push_back(std::make_unique<testsupport::HeartbeatTerminal>(nextLoopbackAddress(), 8090));
                break;
            } catch (const std::exception&) {
                if (attempt == 20) throw;
            }
        }
    }
    const std::string list = folder.path("terminals.csv").string();
    // No --port here: the terminals listen on 8090, the default that discover has to use by
    // itself.
    const RunResult found =
        runInProcess({"discover", terminals[0]->address(), terminals[1]->address(), "--out", list});
    // Stops here on failure, since apply would have no usable list to read.
    ASSERT_EQ(found.code, 0) << found.out << found.err;

    // The file goes in exactly as discover wrote it, byte mark and found column included. The
    // terminals must stay alive through this call, as their heartbeats are what --verify counts.
    const RunResult applied =
        runInProcess({"apply", "--terminals", list, "--config", config, "--report", folder.path("report.csv").string(),
                      "--settings", "heartbeat", "--interval", "1", "--verify", "10"});
    EXPECT_EQ(applied.code, 0) << applied.out << applied.err;
    EXPECT_NE(applied.out.find("Callbacks arrived from 2 of 2 terminals"), std::string::npos) << applied.out;
}

// Inside a private network namespace whose one adapter has a made-up subnet
// where packets go nowhere: the default ranges are that subnet, and its
// silent addresses cost one connect time-out in all.
#ifndef _WIN32

struct NamespaceRun {
    // Stays -1 when the command did not exit normally, so it cannot be mistaken for one of the
    // program's own codes.
    int code = -1;
    std::string out;
    std::string err;
    // Includes the time to set up the namespace, so upper limits on it need some slack.
    Clock::duration took{};
};

// Inside single quotes a shell treats everything literally except the quote itself, which is
// written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Why the namespace cannot be made here, or empty.
std::string namespaceUnavailable()
{
    if (::geteuid() != 0) return "a private network namespace needs root";
    if (std::system("command -v ip >/dev/null 2>&1") != 0) return "the ip command (iproute2) is not installed";
    // Really tries it, because even root may be denied this, for example inside a container.
    if (std::system("unshare --net true >/dev/null 2>&1") != 0) return "unshare --net is not permitted here";
    return {};
}

NamespaceRun discoverInNamespace(const std::vector<std::string>& args)
{
    // A dummy adapter where the kernel has the module, otherwise one end of a
    // veth pair whose other end answers nothing; a drop rule on top where
    // nft or iptables is installed.
    const std::string setup =
        "set -e; ip link set lo up; "
        "if ! ip link add disc0 type dummy 2>/dev/null; then "
        "ip link add disc0 type veth peer name disc1; ip link set disc1 up; fi; "
        "ip addr add 10.99.0.1/24 dev disc0; ip link set disc0 up; "
        "{ nft add table ip discovertest && nft add chain ip discovertest out "
        "'{ type filter hook output priority 0; }' && nft add rule ip discovertest out ip daddr 10.99.0.0/24 drop; } "
        ">/dev/null 2>&1 || iptables -A OUTPUT -d 10.99.0.0/24 -j DROP >/dev/null 2>&1 || true; "
        "exec \"$0\" \"$@\"";
    TestFolder folder;
    // The script contains single quotes of its own, so it is quoted as a whole. The program's path
    // after it becomes $0 and the arguments become "$@".
    std::string command = "unshare --net sh -c " + shellQuoted(setup) + " " + shellQuoted(CALLBACKSETUP_CLI_PATH);
    for (const std::string& arg : args) command += " " + shellQuoted(arg);
    // std::system hands back a status but no text, so both streams go to files, which are read
    // before the folder is removed.
    command += " >" + shellQuoted(folder.path("out").string()) + " 2>" + shellQuoted(folder.path("err").string());
    NamespaceRun run;
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    run.took = Clock::now() - start;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = folder.read("out");
    run.err = folder.read("err");
    return run;
}

TEST(DiscoverCommandTest, WithoutRangesScansTheAdaptersSubnetsInAPrivateNamespace)
{
    if (const std::string why = namespaceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    // No range is given, so the program has to work out the subnet from the adapter: 254 usable
    // addresses less the adapter's own makes 253.
    const NamespaceRun run = discoverInNamespace({"discover", "--timeout", "300"});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    // 10.99.0.1 is the adapter's own address; loopback is not scanned.
    EXPECT_EQ(run.out.substr(0, run.out.find("0 hosts")),
              "1 range, 253 addresses, port 8090, 256 at once, at most 0.3 s each\n"
              "The subnets of this computer's adapters:\n"
              "  10.99.0.0/24 (disc0)\n")
        << run.out;
    EXPECT_NE(run.out.find("0 hosts answered on port 8090 (253 addresses scanned in "), std::string::npos) << run.out;
    // Every address at once: one time-out in all.
    EXPECT_LT(run.took, 3s);
}

TEST(DiscoverCommandTest, UnreachableAddressesCostOneTimeOutPerRound)
{
    if (const std::string why = namespaceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    // 2 to 201 is 200 addresses, and 100 at a time makes two rounds of 400 ms, hence the lower
    // limit of 800 ms. Finishing sooner would mean that --parallel was not kept or that connects
    // failed at once.
    const NamespaceRun run = discoverInNamespace({"discover", "10.99.0.2-201", "--timeout", "400", "--parallel", "100"});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("0 hosts answered on port 8090 (200 addresses scanned in "), std::string::npos) << run.out;
    // Two rounds of 100.
    EXPECT_GE(run.took, 800ms);
    // Asked singly, the 200 addresses would need 80 s.
    EXPECT_LT(run.took, 3s);
}

#endif

}  // namespace
}  // namespace cli::test
