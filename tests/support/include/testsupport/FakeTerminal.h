#pragma once
// A scripted stand-in for the terminal on a loopback address: it reads each
// request whole, records its raw bytes and answers with raw bytes, pauses,
// closes and resets chosen by the test.
//
// Nothing here waits without end. Every wait on the client is bounded by
// Options::waitLimit; a wait that runs out fails the running test with a
// message that says what never arrived.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeTerminal {
public:
    struct Step {
        enum class Kind { Send, Pause, AwaitClientClose, Reset };
        Kind kind;
        std::string bytes;
        std::chrono::milliseconds pause{0};
    };
    using Script = std::vector<Step>;

    static Step send(std::string bytes) { return {Step::Kind::Send, std::move(bytes), {}}; }
    static Step pause(std::chrono::milliseconds duration) { return {Step::Kind::Pause, {}, duration}; }
    // Stays silent until the client gives up and closes.
    static Step awaitClientClose() { return {Step::Kind::AwaitClientClose, {}, {}}; }
    // Closes with a reset instead of the graceful close that ends every script.
    static Step reset() { return {Step::Kind::Reset, {}, {}}; }

    struct Options {
        // Any loopback address (127.0.0.0/8 or ::1); others are refused.
        std::string address = "127.0.0.1";
        // 0 takes an ephemeral port.
        std::uint16_t port = 0;
        // Plays the script to every client one after the other, counting
        // them, instead of to the first client only.
        bool everyConnection = false;
        // Longest wait for a client's request, for its close, and for what
        // the test asks for through the functions below.
        std::chrono::milliseconds waitLimit{5000};
        // Called on the serving thread with each client's request once its
        // script has been played (the answer is out).
        std::function<void(const std::string& request)> served = {};
    };

    // Listens at once (throws if it cannot) and serves from its own thread.
    FakeTerminal(Script script, Options options);
    explicit FakeTerminal(Script script);
    ~FakeTerminal();
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    std::uint16_t port() const { return port_; }
    // "address:port", as messages name this terminal.
    std::string where() const;

    // Waits until `count` clients have been served (their script played) and
    // returns the request bytes of each, in order. Fails the test, and returns
    // what arrived, when they have not within the wait limit and a second.
    std::vector<std::string> receivedRequests(std::size_t count);
    // The first client's request.
    std::string receivedRequest();

    // Clients that sent something so far (counted at their first byte),
    // and those that stayed silent until the wait limit; not probes.
    int connections() const { return connections_; }
    bool wasContacted() const { return connections_ > 0; }
    // Clients that connected and closed without sending a byte (a
    // reachability check before a batch run); the script is not played to them.
    int probes() const { return probes_; }

private:
    using Clock = std::chrono::steady_clock;

    void serve();
    std::string serveClient(boost::asio::ip::tcp::socket& socket, bool& closedWithoutAWord);
    void noteProblem(std::string problem);

    Script script_;
    Options options_;
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> probes_{0};

    mutable std::mutex mutex_;
    std::condition_variable served_;
    std::vector<std::string> requests_;  // of the clients served
    std::vector<std::string> problems_;  // waits of the serving thread that ran out

    std::thread thread_;
};

// A loopback port on which nothing listens (bound once, then released).
std::uint16_t unusedLoopbackPort();

}  // namespace testsupport
