#pragma once
// What the site benches share: stand-in terminals on loopback addresses,
// switched-off ones, a program run with its time and peak memory, and the
// figure lines every bench prints. Linux only: a switched-off terminal is a
// listener whose accept queue is full, which is how Linux drops a connect.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Terminals on port 8090 of the given loopback addresses, served by
// `threads` threads: each request is read whole (by its Content-Length),
// answered with `reply` (a whole HTTP answer) and the connection closed.
class StandInTerminals {
public:
    StandInTerminals(std::string reply, int threads);
    ~StandInTerminals();
    // False (and a message on stderr) when the address cannot be listened on.
    bool listen(const std::string& ip);
    void start();
    std::size_t size() const { return acceptors_.size(); }

private:
    const std::string reply_;
    const int threadCount_;
    boost::asio::io_context context_;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> acceptors_;
    std::vector<std::thread> threads_;
};

// A listener on ip:8090 whose accept queue is full: a connect there times out.
class BlackHole {
public:
    explicit BlackHole(const std::string& ip);
    ~BlackHole();
    BlackHole(BlackHole&& other) noexcept;
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;
    bool full() const { return full_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    bool full_ = false;
};

// Enough descriptors for thousands of listeners.
void raiseDescriptorLimit();

struct ChildRun {
    int code = -1;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs the program with its output thrown away; waits for it.
ChildRun runQuietly(std::vector<std::string> args);

// config.ini as the main window saves it: every URL is `urlBase` and the
// control's name, both passwords `password` (protected with the key in $HOME).
bool writeConfig(const std::string& path, const std::string& urlBase, const std::string& password);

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
