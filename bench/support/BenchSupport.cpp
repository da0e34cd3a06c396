/*
 * Plays the site that a bench sends to and measures the programs run against it. Terminals that
 * answer are asynchronous accept and read loops on one io_context, whose threads begin in start();
 * terminals that are off are listeners whose queue is stuffed with connections nobody accepts.
 * Child programs are spawned with their output discarded and reaped with wait4, which gives exit
 * status, CPU time and peak memory in one call. The other helpers write a config through the
 * settings library, count result words in report lines and print figures.
 */
#include "BenchSupport.h"

#include "settings/SettingsFile.h"

#include <boost/asio/write.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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
#include <string>
#include <thread>

extern char** environ;

namespace bench {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Keeps itself alive: each pending handler holds a shared_ptr to it, so the session and its socket
// go away when a handler returns without starting another operation. reply_ is a reference, so the
// string it names must outlive every session.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const std::string& reply, StandInTerminals::Answer answer)
        : socket_(std::move(socket)), reply_(reply), answer_(answer)
    {
    }
    void start() { read(); }

private:
    void read()
    {
        // One read may bring just part of a request, so the bytes gather in request_ until
        // complete() is satisfied. The next read starts after the append, so chunk_ is never
        // overwritten while it is being copied.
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
        // 16 is the length of "Content-Length: ", so strtoul starts at the digits. With the blank
        // line found at 100 and a length of 20, the request is whole at 100 + 4 + 20 = 124 bytes;
        // without the header the body counts as empty.
        const std::size_t length = at == std::string::npos ? 0 : std::strtoul(request_.c_str() + at + 16, nullptr, 10);
        return request_.size() >= end + 4 + length;
    }
    void answer()
    {
        net::async_write(socket_, net::buffer(reply_), [self = shared_from_this()](auto ec, std::size_t) {
            if (!ec && self->answer_ == StandInTerminals::Answer::Endless) return self->fill();
            boost::system::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
        });
    }
    // Filler bytes until the client gives up.
    void fill()
    {
        // Static because the asynchronous write still reads the buffer after fill() has returned;
        // all endless sessions share this block.
        static const std::string filler(64 * 1024, 'x');
        net::async_write(socket_, net::buffer(filler), [self = shared_from_this()](auto ec, std::size_t) {
            if (!ec) self->fill();
        });
    }

    tcp::socket socket_;
    const std::string& reply_;
    const StandInTerminals::Answer answer_;
    std::array<char, 4096> chunk_;
    std::string request_;
};

// Re-arms itself after every accepted connection. The handler holds the acceptor and the reply by
// reference, so both must live as long as the context runs handlers. An accept error ends the loop
// for this address.
void acceptLoop(tcp::acceptor& acceptor, const std::string& reply, StandInTerminals::Answer answer)
{
    acceptor.async_accept([&acceptor, &reply, answer](auto ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<Session>(std::move(socket), reply, answer)->start();
        acceptLoop(acceptor, reply, answer);
    });
}

}  // namespace

StandInTerminals::StandInTerminals(std::string reply, int threads, Answer answer)
    : reply_(std::move(reply)), threadCount_(threads), answer_(answer)
{
}

StandInTerminals::~StandInTerminals()
{
    // stop() makes run() return without waiting for open sessions. The joins must come before the
    // members are destroyed, since running handlers use the reply and the acceptors.
    context_.stop();
    for (std::thread& thread : threads_) thread.join();
}

bool StandInTerminals::listen(const std::string& ip)
{
    try {
        auto acceptor = std::make_unique<tcp::acceptor>(context_, tcp::endpoint(net::ip::make_address(ip), 8090));
        acceptor->listen(1024);
        // The loop keeps a reference to the acceptor itself; moving the unique_ptr into acceptors_
        // leaves that object where it is.
        acceptLoop(*acceptor, reply_, answer_);
        acceptors_.push_back(std::move(acceptor));
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot listen on %s:8090: %s\n", ip.c_str(), e.what());
        return false;
    }
}

void StandInTerminals::start()
{
    // run() returns at once when the context has no work, so listen() has to come first: its
    // pending accepts keep these threads running.
    for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { context_.run(); });
}

BlackHole::BlackHole(const std::string& ip) : BlackHole(ip, true)
{
    if (listener_ < 0) return;
    for (int i = 0; i < 16 && !full_; ++i) {
        addFiller();
        pollfd waiting{fillers_.back(), POLLOUT, 0};
        // poll gives 0 when its time runs out, so the newest connect had no answer for 200 ms and
        // the queue is full. A connect that succeeds ends the poll early and the next filler is
        // tried, 16 at most.
        full_ = ::poll(&waiting, 1, 200) == 0;
    }
    if (!full_) std::fprintf(stderr, "cannot switch off %s:8090 (the queue does not fill)\n", ip.c_str());
}

// The unnamed flag just selects this overload; its value changes nothing. After a failure
// listener_ is -1, which the other constructor and switchOff test.
BlackHole::BlackHole(const std::string& ip, bool)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A terminal of the site before may have left connections waiting out their close here.
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    address_.sin_family = AF_INET;
    address_.sin_port = htons(8090);
    ::inet_pton(AF_INET, ip.c_str(), &address_.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 ||
        ::listen(listener_, 0) != 0) {
        std::fprintf(stderr, "cannot switch off %s:8090 (in use?)\n", ip.c_str());
        ::close(listener_);
        listener_ = -1;
    }
}

void BlackHole::addFiller()
{
    // Non-blocking, so connect returns with the handshake under way and poll tells the outcome
    // later. The descriptor stays open because an established filler is what occupies the queue.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    fillers_.push_back(fd);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
}

// A zero-wait poll, so it means something only after the connect has had time to finish, as after
// the 200 ms sleep in switchOff.
bool BlackHole::lastFillerPending() const
{
    if (fillers_.empty()) return false;
    pollfd waiting{fillers_.back(), POLLOUT, 0};
    return ::poll(&waiting, 1, 0) == 0;
}

std::vector<BlackHole> switchOff(const std::vector<std::string>& ips)
{
    std::vector<BlackHole> holes;
    holes.reserve(ips.size());
    for (const std::string& ip : ips) {
        holes.emplace_back(ip, true);
        // All or nothing: returning an empty list destroys the holes made so far and closes their
        // sockets.
        if (holes.back().listener_ < 0) return {};
    }
    // Each round gives every hole that is not full one more filler, then sleeps once for all. If
    // the second filler hangs everywhere, rounds 0 and 1 add the two, round 2 finds allFull and
    // returns after 2 × 200 ms = 400 ms.
    for (int round = 0; round < 16; ++round) {
        bool allFull = true;
        for (BlackHole& hole : holes) {
            if (hole.full_) continue;
            hole.addFiller();
            allFull = false;
        }
        if (allFull) return holes;
        ::usleep(200 * 1000);
        for (BlackHole& hole : holes) hole.full_ = hole.full_ || hole.lastFillerPending();
    }
    std::fprintf(stderr, "cannot switch off every address (a queue does not fill)\n");
    return {};
}

BlackHole::BlackHole(BlackHole&& other) noexcept
    : listener_(other.listener_), address_(other.address_), fillers_(std::move(other.fillers_)), full_(other.full_)
{
    // The source must let go of its descriptors, or both destructors would close the same numbers,
    // which may by then belong to other files.
    other.listener_ = -1;
    other.fillers_.clear();
}

BlackHole::~BlackHole()
{
    for (const int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

void raiseDescriptorLimit(std::size_t atLeast)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // Only root may raise the hard limit.
    if (::geteuid() == 0 && limit.rlim_max != RLIM_INFINITY && limit.rlim_max < atLeast) {
        // Both limits go up together because the soft one may not exceed the hard one. If this
        // fails, the soft limit is still raised to the existing hard one below.
        rlimit raised{static_cast<rlim_t>(atLeast), static_cast<rlim_t>(atLeast)};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// sh -c takes the first argument after the script as $0 and the rest as $@, so the program's path
// and arguments arrive unchanged. exec keeps the process id, so the memory check watches the
// program and not a waiting shell.
ChildRun runQuietlyWithDescriptors(std::size_t limit, std::vector<std::string> args)
{
    // Through the shell, as an installer's `ulimit -n` would be set.
    args.insert(args.begin(), {"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\""});
    return runQuietly(std::move(args));
}

int countLocalFailures(const std::string& report)
{
    int count = 0;
    std::ifstream file(report);
    for (std::string line; std::getline(file, line);) {
        const bool failed = line.find(",failed,") != std::string::npos || line.find(",skipped,") != std::string::npos;
        const bool local = line.find("本机") != std::string::npos || line.find("Too many open files") != std::string::npos;
        count += failed && local;
    }
    return count;
}

ChildRun runQuietly(std::vector<std::string> args)
{
    return runQuietlyWithin(0, std::move(args));
}

namespace {

// VmRSS is given in kB, so 204800 becomes 200 MiB. A process that has ended has no such line and
// gives 0, which passes no ceiling.
double residentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;  // kB
    }
    return 0;
}

}  // namespace

// args must not be empty, and args[0] must be a path, since posix_spawn does not search PATH. A
// ceiling of 0 turns the memory check off. When the spawn fails, the ChildRun comes back with its
// defaults, code -1 and 0 seconds.
ChildRun runQuietlyWithin(double ceilingMiB, std::vector<std::string> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The program measured gets none of the bench's thousands of listeners:
    // it would count them as its own open descriptors.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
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
    if (ceilingMiB > 0) {
        // With WNOHANG, wait4 gives 0 while the child runs and reaps it once it has ended, so the
        // process id cannot have been reused when kill is called. After the kill the loop goes on
        // until the child is reaped.
        while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (!run.stoppedAtCeiling && residentMiB(pid) > ceilingMiB) {
                run.stoppedAtCeiling = true;
                ::kill(pid, SIGKILL);
            }
            ::usleep(20 * 1000);
        }
    } else {
        ::wait4(pid, &status, 0, &usage);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal has no exit code and is reported as -1; stoppedAtCeiling tells the
    // ceiling's kill from other endings.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

bool writeConfig(const std::string& path, const std::string& urlBase, const std::string& password)
{
    std::vector<settings::SettingValue> values;
    for (const settings::SettingRow& row : settings::settingRows()) {
        settings::SettingValue value;
        const std::string control = row.control;
        // The base and the control's name are joined with nothing between them, so any separator
        // has to be the end of urlBase.
        value.text = control == "pass" || control == "newPass" ? password
                     : control == "IP"                         ? std::string()
                                                               : urlBase + control;
        values.push_back(value);
    }
    return settings::saveSettings(path, values, *settings::makePlatformProtector());
}

BenchFolder makeBenchFolder(const std::string& name, const std::string& configName, const std::string& urlBase,
                            const std::string& password)
{
    BenchFolder made;
    made.folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made.folder);
    ::setenv("HOME", (made.folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (made.folder / "xdg").c_str(), 1);
    // HOME and XDG_CONFIG_HOME must already point into the folder here, so that the password key
    // is made in it. Children started later inherit both through environ.
    const std::string config = (made.folder / configName).string();
    if (writeConfig(config, urlBase, password))
        made.config = config;
    else
        std::fprintf(stderr, "cannot write %s\n", config.c_str());
    return made;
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

namespace {

// The "tw" figure of /proc/net/sockstat's TCP line; 0 when it cannot be read.
long timeWaitCount()
{
    std::ifstream sockstat("/proc/net/sockstat");
    std::string word;
    while (sockstat >> word) {
        if (word != "tw") continue;
        long count = 0;
        sockstat >> count;
        return count;
    }
    return 0;
}

}  // namespace

void waitForTimeWaitToClear()
{
    // Where sockstat cannot be read the count is 0, so there is no wait and, below one second, no
    // message.
    const auto start = std::chrono::steady_clock::now();
    const auto waited = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (timeWaitCount() >= 1000 && waited() < 65) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (waited() >= 1) std::printf("(waited %.0f s for the last run's closed connections to leave TIME_WAIT)\n", waited());
}

}  // namespace bench
