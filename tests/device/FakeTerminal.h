#pragma once
// A scripted stand-in for the terminal on loopback: it accepts one
// connection, records the request's raw bytes and answers with raw bytes,
// pauses, closes and resets chosen by the test.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace device::test {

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

    // Listens on an ephemeral port of `address` (throws if it cannot) and
    // plays `script` to the first client, after reading its whole request.
    explicit FakeTerminal(Script script, const std::string& address = "127.0.0.1");
    ~FakeTerminal();
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    std::uint16_t port() const { return port_; }

    // Waits until the script has been played and returns the request bytes.
    std::string receivedRequest();
    bool wasContacted() const { return contacted_; }

private:
    void serve();

    Script script_;
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> contacted_{false};
    std::string request_;
    std::thread thread_;
};

// A loopback port on which nothing listens (bound once, then released).
std::uint16_t unusedLoopbackPort();

}  // namespace device::test
