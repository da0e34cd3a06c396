#pragma once
// What the site benches share: stand-in terminals on loopback addresses,
// switched-off ones, a program run with its time and peak memory, and the
// figure lines every bench prints. Linux only: a switched-off terminal is a
// listener whose accept queue is full, which is how Linux drops a connect.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <netinet/in.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Terminals on port 8090 of the given loopback addresses, served by
// `threads` threads: each request is read whole (by its Content-Length),
// answered with `reply` (a whole HTTP answer) and the connection closed.
// Endless ones follow `reply` with filler bytes until the client closes.
class StandInTerminals {
public:
    enum class Answer { Whole, Endless };
    StandInTerminals(std::string reply, int threads, Answer answer = Answer::Whole);
    ~StandInTerminals();
    // False (and a message on stderr) when the address cannot be listened on.
    bool listen(const std::string& ip);
    void start();
    std::size_t size() const { return acceptors_.size(); }

private:
    const std::string reply_;
    const int threadCount_;
    const Answer answer_;
    boost::asio::io_context context_;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> acceptors_;
    std::vector<std::thread> threads_;
};

// A listener on ip:8090 whose accept queue is full: a connect there times out.
class BlackHole {
public:
    explicit BlackHole(const std::string& ip);
    // Only listening; fill it with addFiller until a filler's connect stays
    // pending (switchOff does that for many at once).
    BlackHole(const std::string& ip, bool listenOnly);
    void addFiller();
    bool lastFillerPending() const;
    ~BlackHole();
    BlackHole(BlackHole&& other) noexcept;
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;
    bool full() const { return full_; }

private:
    friend std::vector<BlackHole> switchOff(const std::vector<std::string>& ips);

    int listener_ = -1;
    sockaddr_in address_{};
    std::vector<int> fillers_;
    bool full_ = false;
};

// Black holes on every address, filled side by side (one 200 ms wait per
// round, not per address); empty when one could not be made.
std::vector<BlackHole> switchOff(const std::vector<std::string>& ips);

// Enough descriptors for thousands of listeners: the soft limit raised to
// the hard one, and as root both to at least `atLeast`.
void raiseDescriptorLimit(std::size_t atLeast = 0);

// A site's run leaves tens of thousands of loopback connections in TIME_WAIT
// for a minute, and they slow every connect of the next run here (on a real
// site they are spread over the terminals). Waits, at most 65 s, until fewer
// than 1,000 are left; prints how long it waited.
void waitForTimeWaitToClear();

struct ChildRun {
    int code = -1;
    double seconds = 0;
    double peakMiB = 0;
    double cpuSeconds = 0;  // user and system: what the run cost, whatever the machine's load
    bool stoppedAtCeiling = false;  // runQuietlyWithin killed it
};

// Runs the program with its output thrown away; waits for it.
ChildRun runQuietly(std::vector<std::string> args);
// The same, but the child is killed once its resident memory passes
// `ceilingMiB`: a shared machine is not filled by a run that holds too much.
ChildRun runQuietlyWithin(double ceilingMiB, std::vector<std::string> args);
// The same with the child's descriptor limit (soft and hard) set to `limit`,
// as `ulimit -n` in the installer's shell does.
ChildRun runQuietlyWithDescriptors(std::size_t limit, std::vector<std::string> args);

// How many of the report's rows carry a failure of this computer's own
// (out of descriptors, memory or threads) rather than the terminal's.
int countLocalFailures(const std::string& report);

// config.ini as the main window saves it: every URL is `urlBase` and the
// control's name, both passwords `password` (protected with the key in $HOME).
bool writeConfig(const std::string& path, const std::string& urlBase, const std::string& password);

// A folder of the bench's own under the temporary folder, named `name` and the
// process id, and also its home: the password key is made there, and the
// programs the bench starts find it there too. `config` is config.ini in it as
// the window writes it (see writeConfig); empty, with a message on stderr,
// when it cannot be written.
struct BenchFolder {
    std::filesystem::path folder;
    std::string config;
};
BenchFolder makeBenchFolder(const std::string& name, const std::string& configName, const std::string& urlBase,
                            const std::string& password);

// The rows of an apply report by result.
struct ReportCounts {
    int ok = 0, refused = 0, unconfirmed = 0, failed = 0, skipped = 0;
};
ReportCounts countReportRows(const std::string& report);

// "label:   figure   goal   met" (or "not met"), one line.
void printFigure(const char* label, const std::string& figure, const std::string& goal, bool met);
std::string seconds(double value);  // "2.64 s"
std::string mebibytes(double value);  // "9.3 MiB"

}  // namespace bench
