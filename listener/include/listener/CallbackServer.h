#pragma once
// The HTTP/1.1 server that receives callbacks: asynchronous, keep-alive, a
// small pool of threads. Every complete request is handed to the handler and
// answered 200 with the configured text. Oversized, malformed, idle and
// surplus connections are dealt with per connection; none of them stops the
// server. Every request it refuses is answered with its status and told to
// the refusal handler.

#include "listener/Callback.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace listener {

namespace detail {
struct ServerCore;
}

struct ServerSettings {
    std::string bindAddress = "0.0.0.0";
    std::uint16_t port = 8888;  // 0 picks a free port
    std::string answer = R"({"success":true})";
    std::size_t threads = 2;
    std::uint32_t headerLimit = 16 * 1024;          // above: 431 and close
    std::uint64_t bodyLimit = 32ull * 1024 * 1024;  // above: 413 and close
    // All bodies being received or handled at the same time, charged as
    // their bytes come; a request whose body does not fit: 503 and close.
    // A part is kept for small bodies (see smallBodyReserve).
    std::uint64_t bodyMemory = 256ull * 1024 * 1024;
    std::chrono::milliseconds idleTimeout{30000};
    // A body must come at least this fast on average once `bodyGrace` has
    // passed since its header; slower: 408 and close. A sender trickling a
    // byte now and then would otherwise hold its connection and memory.
    std::uint32_t minBodyRate = 1024;  // bytes per second
    std::chrono::milliseconds bodyGrace{10000};
    // Connections served at once; one beyond: 503 and close (while a few
    // dozen of those are being answered, further ones wait to be accepted).
    std::size_t maxConnections = 1024;
};

// Run on one of the server's threads, possibly on several at once.
using CallbackHandler = std::function<void(Callback&&)>;
using RefusalHandler = std::function<void(const Refusal&)>;

struct StartOutcome {
    bool failed = false;
    std::string errorText;  // e.g. "port 8888 on 0.0.0.0 is already in use"
};

class CallbackServer {
public:
    CallbackServer(ServerSettings settings, CallbackHandler handler, RefusalHandler refusals = {});
    ~CallbackServer();  // stops
    CallbackServer(const CallbackServer&) = delete;
    CallbackServer& operator=(const CallbackServer&) = delete;

    // Binds, listens and starts the threads.
    StartOutcome start();
    // The port actually listened on (useful after port 0).
    std::uint16_t port() const { return port_; }
    // Closes every connection and joins the threads. Safe to call twice; the
    // server cannot be started again.
    void stop();

    std::size_t openConnections() const;

private:
    std::unique_ptr<detail::ServerCore> core_;
    std::uint16_t port_ = 0;
};

}  // namespace listener
