// fleet_bench: callbacksetup-cli apply over a whole site of loopback
// terminals, 127.0.0.2 to 127.0.0.255 on port 8090, of which 25 are
// switched off (a listener whose accept queue is full, so a connect times
// out). Prints the run time against its goal (two connect time-outs), the
// program's peak memory against its goal, and the ratio against a loop of
// one `callbacksetup-cli set` per terminal and setting.
//
//   fleet_bench [--skip-loop]    (the loop pays one 2 s time-out per setting
//                                 of every switched-off terminal: ~6 minutes)

#include "settings/SettingsFile.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kFirstHost = 2;
constexpr int kLastHost = 255;
constexpr double kConnectTimeOutSeconds = 2.0;
constexpr double kMemoryGoalMiB = 50.0;
const char* const kSettings[] = {"heartbeat", "task", "task-result", "photo", "event", "qrcode", "identify"};
const char* const kUrlControls[] = {"heartEdit", "TaskInterfaceEdit", "TaskProcessingResultsEdit",
                                    "ImgRegCallBackEdit", "eventCallBackEdit", "QRCodeCallbackEdit",
                                    "IdentifyCallBackEdit"};
const std::string kUrlBase = "http://192.0.2.10:8888/";
const std::string kPassword = "bench-pass";

// Every tenth host from .5 to .245 is switched off: 25 of the 254.
bool switchedOff(int host) { return host % 10 == 5 && host < 250; }

std::string hostIp(int host) { return "127.0.0." + std::to_string(host); }

// One answering terminal per address, all served by one thread: read the
// request whole, answer {"success":true}, close.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : socket_(std::move(socket)) {}
    void start() { read(); }

private:
    void read()
    {
        socket_.async_read_some(net::buffer(chunk_), [self = shared_from_this()](auto ec, std::size_t n) {
            if (ec) return;
            self->request_.append(self->chunk_.data(), n);
            if (self->complete()) return self->answer();
            self->read();
        });
    }
    bool complete() const
    {
        const auto end = request_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const auto at = request_.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::strtoul(request_.c_str() + at + 16, nullptr, 10);
        return request_.size() >= end + 4 + length;
    }
    void answer()
    {
        static const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"success\":true}";
        net::async_write(socket_, net::buffer(reply), [self = shared_from_this()](auto, std::size_t) {
            boost::system::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    tcp::socket socket_;
    std::array<char, 4096> chunk_;
    std::string request_;
};

void acceptLoop(tcp::acceptor& acceptor)
{
    acceptor.async_accept([&acceptor](auto ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<Session>(std::move(socket))->start();
        acceptLoop(acceptor);
    });
}

// A listener whose accept queue is full: Linux drops further connects.
struct BlackHole {
    int listener = -1;
    std::vector<int> fillers;
    bool full = false;
};

BlackHole blackHole(const std::string& ip)
{
    BlackHole hole;
    hole.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8090);
    ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    if (::bind(hole.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(hole.listener, 0) != 0)
        return hole;
    for (int i = 0; i < 16 && !hole.full; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        hole.fillers.push_back(fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd waiting{fd, POLLOUT, 0};
        hole.full = ::poll(&waiting, 1, 200) == 0;
    }
    return hole;
}

struct ChildRun {
    int code = -1;
    double seconds = 0;
    double peakMiB = 0;
};

ChildRun runQuietly(std::vector<std::string> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    ChildRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool skipLoop = argc > 1 && std::string(argv[1]) == "--skip-loop";
    const std::string program = CALLBACKSETUP_CLI_PATH;

    // A folder of its own, also as home: the password key is made there.
    const auto folder = std::filesystem::temp_directory_path() / ("fleet-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "xdg").c_str(), 1);

    // config.ini as the window writes it.
    std::vector<settings::SettingValue> values;
    for (const settings::SettingRow& row : settings::settingRows()) {
        settings::SettingValue value;
        const std::string control = row.control;
        value.text = control == "pass" || control == "newPass" ? kPassword
                     : control == "IP"                         ? std::string()
                                                               : kUrlBase + control;
        values.push_back(value);
    }
    const std::string config = (folder / "config.ini").string();
    if (!settings::saveSettings(config, values, *settings::makePlatformProtector())) {
        std::fprintf(stderr, "cannot write %s\n", config.c_str());
        return 1;
    }

    net::io_context context;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::vector<BlackHole> holes;
    std::string csv = "ip,name\n";
    for (int host = kFirstHost; host <= kLastHost; ++host) {
        const std::string ip = hostIp(host);
        csv += ip + ",terminal " + std::to_string(host) + "\n";
        if (switchedOff(host)) {
            holes.push_back(blackHole(ip));
            if (!holes.back().full) {
                std::fprintf(stderr, "cannot switch off %s:8090 (in use, or the queue does not fill)\n", ip.c_str());
                return 1;
            }
            continue;
        }
        try {
            auto acceptor = std::make_unique<tcp::acceptor>(context, tcp::endpoint(net::ip::make_address(ip), 8090));
            acceptLoop(*acceptor);
            acceptors.push_back(std::move(acceptor));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot listen on %s:8090: %s\n", ip.c_str(), e.what());
            return 1;
        }
    }
    std::ofstream(folder / "terminals.csv") << csv;
    std::thread server([&] { context.run(); });

    const int terminals = kLastHost - kFirstHost + 1;
    std::printf("%d terminals on 127.0.0.%d-%d:8090, %zu switched off; %zu settings each\n", terminals, kFirstHost,
                kLastHost, holes.size(), std::size(kSettings));

    const ChildRun apply = runQuietly({program, "apply", "--terminals", (folder / "terminals.csv").string(),
                                       "--config", config, "--report", (folder / "report.csv").string()});
    const double goal = 2 * kConnectTimeOutSeconds;
    std::printf("apply (parallel 32):  %.2f s   goal <= %.1f s   %s   (exit code %d: 1 expected, the "
                "switched-off ones fail)\n",
                apply.seconds, goal, apply.seconds <= goal ? "met" : "MISSED", apply.code);
    std::ifstream reportFile(folder / "report.csv");
    const char* const results[] = {",ok,", ",refused,", ",unconfirmed,", ",failed,", ",skipped,"};
    int rows[std::size(results)] = {};
    for (std::string line; std::getline(reportFile, line);) {
        for (std::size_t i = 0; i < std::size(results); ++i) rows[i] += line.find(results[i]) != std::string::npos;
    }
    std::printf("report:               %d ok, %d refused, %d unconfirmed, %d failed, %d skipped\n", rows[0], rows[1],
                rows[2], rows[3], rows[4]);
    std::printf("peak memory:          %.1f MiB   goal <= %.0f MiB   %s\n", apply.peakMiB, kMemoryGoalMiB,
                apply.peakMiB <= kMemoryGoalMiB ? "met" : "MISSED");

    if (!skipLoop) {
        const auto start = Clock::now();
        int failures = 0;
        for (int host = kFirstHost; host <= kLastHost; ++host) {
            for (std::size_t i = 0; i < std::size(kSettings); ++i) {
                const ChildRun set = runQuietly({program, "set", kSettings[i], "--ip", hostIp(host), "--pass",
                                                 kPassword, "--url", kUrlBase + kUrlControls[i]});
                failures += set.code != 0 ? 1 : 0;
            }
        }
        const double loop = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("loop of set:          %.2f s   (%d of %d calls failed)\n", loop, failures,
                    terminals * static_cast<int>(std::size(kSettings)));
        std::printf("ratio loop / apply:   %.1f x\n", loop / apply.seconds);
    }

    context.stop();
    server.join();
    for (const BlackHole& hole : holes) {
        for (const int fd : hole.fillers) ::close(fd);
        ::close(hole.listener);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
