#include "BenchSupport.h"

#include "settings/SettingsFile.h"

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
#include <fstream>

extern char** environ;

namespace bench {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const std::string& reply) : socket_(std::move(socket)), reply_(reply) {}
    void start() { read(); }

private:
    void read()
    {
        socket_.async_read_some(net::buffer(chunk_), [self = shared_from_this()](auto ec, std::size_t n) {
            if (ec) return;  // a reachability check closes without a word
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
        net::async_write(socket_, net::buffer(reply_), [self = shared_from_this()](auto, std::size_t) {
            boost::system::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    tcp::socket socket_;
    const std::string& reply_;
    std::array<char, 4096> chunk_;
    std::string request_;
};

void acceptLoop(tcp::acceptor& acceptor, const std::string& reply)
{
    acceptor.async_accept([&acceptor, &reply](auto ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<Session>(std::move(socket), reply)->start();
        acceptLoop(acceptor, reply);
    });
}

}  // namespace

StandInTerminals::StandInTerminals(std::string reply, int threads) : reply_(std::move(reply)), threadCount_(threads) {}

StandInTerminals::~StandInTerminals()
{
    context_.stop();
    for (std::thread& thread : threads_) thread.join();
}

bool StandInTerminals::listen(const std::string& ip)
{
    try {
        auto acceptor = std::make_unique<tcp::acceptor>(context_, tcp::endpoint(net::ip::make_address(ip), 8090));
        acceptor->listen(1024);
        acceptLoop(*acceptor, reply_);
        acceptors_.push_back(std::move(acceptor));
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot listen on %s:8090: %s\n", ip.c_str(), e.what());
        return false;
    }
}

void StandInTerminals::start()
{
    for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { context_.run(); });
}

BlackHole::BlackHole(const std::string& ip)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8090);
    ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0) {
        std::fprintf(stderr, "cannot switch off %s:8090 (in use?)\n", ip.c_str());
        return;
    }
    for (int i = 0; i < 16 && !full_; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        fillers_.push_back(fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd waiting{fd, POLLOUT, 0};
        full_ = ::poll(&waiting, 1, 200) == 0;
    }
    if (!full_) std::fprintf(stderr, "cannot switch off %s:8090 (the queue does not fill)\n", ip.c_str());
}

BlackHole::BlackHole(BlackHole&& other) noexcept
    : listener_(other.listener_), fillers_(std::move(other.fillers_)), full_(other.full_)
{
    other.listener_ = -1;
    other.fillers_.clear();
}

BlackHole::~BlackHole()
{
    for (const int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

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
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    return run;
}

bool writeConfig(const std::string& path, const std::string& urlBase, const std::string& password)
{
    std::vector<settings::SettingValue> values;
    for (const settings::SettingRow& row : settings::settingRows()) {
        settings::SettingValue value;
        const std::string control = row.control;
        value.text = control == "pass" || control == "newPass" ? password
                     : control == "IP"                         ? std::string()
                                                               : urlBase + control;
        values.push_back(value);
    }
    return settings::saveSettings(path, values, *settings::makePlatformProtector());
}

ReportCounts countReportRows(const std::string& report)
{
    ReportCounts counts;
    std::ifstream file(report);
    for (std::string line; std::getline(file, line);) {
        counts.ok += line.find(",ok,") != std::string::npos;
        counts.refused += line.find(",refused,") != std::string::npos;
        counts.unconfirmed += line.find(",unconfirmed,") != std::string::npos;
        counts.failed += line.find(",failed,") != std::string::npos;
        counts.skipped += line.find(",skipped,") != std::string::npos;
    }
    return counts;
}

void printFigure(const char* label, const std::string& figure, const std::string& goal, bool met)
{
    std::printf("%-26s %-10s goal %-12s %s\n", label, figure.c_str(), goal.c_str(), met ? "met" : "not met");
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

std::string mebibytes(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", value);
    return text;
}

}  // namespace bench
