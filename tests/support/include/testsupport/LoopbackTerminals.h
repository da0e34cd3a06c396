#pragma once
// Stand-in terminals on port 8090 of loopback addresses of their own
// (127.x.y.z), as a site's list names them: one that answers, and one that
// is switched off (its connect times out).

#include "testsupport/FakeTerminal.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A loopback address (127.x.y.z) of its own for each call, so that tests
// running at the same time never share one.
std::string nextLoopbackAddress();

// "HTTP/1.1 200 OK" with a JSON body.
std::string httpAnswer(const std::string& body);

// A fake terminal on port 8090 of a fresh loopback address, answering every
// connection with `body` (or with the raw bytes of `script` when given).
class LoopbackTerminal {
public:
    explicit LoopbackTerminal(const std::string& body = "{\"success\":true}");
    explicit LoopbackTerminal(FakeTerminal::Script script);

    const std::string& ip() const { return ip_; }
    FakeTerminal& fake() { return *fake_; }
    // The requests served so far, waiting for `count` of them.
    std::vector<std::string> requests(std::size_t count) { return fake_->receivedRequests(count); }
    int connections() const { return fake_->connections(); }

private:
    std::string ip_;
    std::unique_ptr<FakeTerminal> fake_;
};

// A loopback address with a listener on 8090 whose accept queue is full, so a
// connect there times out as one to a switched-off terminal.
class BlackHole {
public:
    BlackHole();
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;
    bool ready() const { return ready_; }
    const std::string& ip() const { return ip_; }

private:
    struct Sockets;  // the listener and the connections that fill its queue
    std::string ip_;
    std::unique_ptr<Sockets> sockets_;
    bool ready_ = false;
};

}  // namespace testsupport
