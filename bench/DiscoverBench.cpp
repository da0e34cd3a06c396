// discover_bench: callbacksetup-cli discover over 127.0.0.0/22 (1,022
// addresses, this computer's 127.0.0.1 left out) on port 8090: 40 answering
// terminals, 100 switched off (a listener whose accept queue is full, so a
// connect times out), every other address refusing. At the defaults (256 at
// once, 0.8 s connect time-out) the run should cost at most two time-outs
// and stay small. Prints each figure with its goal and whether it was met.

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

constexpr int kTerminals = 40;
constexpr int kSwitchedOff = 100;
constexpr double kTimeGoalSeconds = 2 * 0.8;
constexpr double kMemoryGoalMiB = 30.0;

// 127.0.0.0 + offset; offsets 1 to 1022 are the /22's hosts.
std::string hostIp(int offset)
{
    return "127.0." + std::to_string(offset / 256) + "." + std::to_string(offset % 256);
}

bool isTerminal(int offset) { return offset % 25 == 0; }   // 25, 50, ... 1000: 40 of them
bool isSwitchedOff(int offset) { return offset % 10 == 7; }  // the first 100 of 7, 17, ...

// Reads the request head, answers as a terminal does to an unknown path, closes.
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
            if (self->request_.find("\r\n\r\n") == std::string::npos) return self->read();
            static const std::string reply =
                "HTTP/1.1 404 Not Found\r\nServer: terminal\r\nContent-Type: application/json\r\n"
                "Content-Length: 16\r\nConnection: close\r\n\r\n{\"success\":false}";
            net::async_write(self->socket_, net::buffer(reply), [self](auto, std::size_t) {
                boost::system::error_code ignored;
                self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
            });
        });
    }

    tcp::socket socket_;
    std::array<char, 2048> chunk_;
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
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    return run;
}

const char* verdict(bool met) { return met ? "met" : "not met"; }

}  // namespace

int main()
{
    const auto folder = std::filesystem::temp_directory_path() / ("discover-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    net::io_context context;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::vector<BlackHole> holes;
    for (int offset = 2; offset <= 1022; ++offset) {
        const std::string ip = hostIp(offset);
        if (isSwitchedOff(offset) && holes.size() < kSwitchedOff) {
            holes.push_back(blackHole(ip));
            if (!holes.back().full) {
                std::fprintf(stderr, "cannot switch off %s:8090 (in use, or the queue does not fill)\n", ip.c_str());
                return 1;
            }
        } else if (isTerminal(offset)) {
            try {
                auto acceptor = std::make_unique<tcp::acceptor>(context, tcp::endpoint(net::ip::make_address(ip), 8090));
                acceptLoop(*acceptor);
                acceptors.push_back(std::move(acceptor));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "cannot listen on %s:8090: %s\n", ip.c_str(), e.what());
                return 1;
            }
        }
    }
    std::thread server([&] { context.run(); });
    std::printf("127.0.0.0/22 port 8090: %zu terminals, %zu switched off, the rest refusing\n", acceptors.size(),
                holes.size());

    const std::string list = (folder / "found.csv").string();
    const ChildRun run = runQuietly({CALLBACKSETUP_CLI_PATH, "discover", "127.0.0.0/22", "--out", list});
    int rows = -1;  // the header is not a host
    std::ifstream found(list);
    for (std::string line; std::getline(found, line);) ++rows;

    std::printf("exit code:    %d   (0 expected: hosts were found)\n", run.code);
    std::printf("hosts found:  %d   goal %d   %s\n", rows, kTerminals, verdict(rows == kTerminals));
    std::printf("run time:     %.2f s   goal <= %.1f s (two connect time-outs)   %s\n", run.seconds, kTimeGoalSeconds,
                verdict(run.seconds <= kTimeGoalSeconds));
    std::printf("peak memory:  %.1f MiB   goal <= %.0f MiB   %s\n", run.peakMiB, kMemoryGoalMiB,
                verdict(run.peakMiB <= kMemoryGoalMiB));

    context.stop();
    server.join();
    for (const BlackHole& hole : holes) {
        for (const int fd : hole.fillers) ::close(fd);
        ::close(hole.listener);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
