#pragma once
// A made-up site on a loopback /24 (127.x.y.0/24, picked at random so that
// tests running at once do not meet) and one port, on which each test puts
// what it needs: answering terminals, hosts that accept and stay silent,
// hosts that answer something other than HTTP, and switched-off hosts (a
// listener whose accept queue is full, so a connect times out). Every other
// address of the /24 refuses.

#include "discovery/Ipv4.h"
#include "testsupport/FakeTerminal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace discoverytest {

class LoopbackSite {
public:
    // On `port`, or on a port free on 127.0.0.1 when 0.
    explicit LoopbackSite(std::uint16_t port = 0);
    ~LoopbackSite();
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    std::uint16_t port() const { return port_; }
    std::string block() const;  // "127.x.y.0/24"
    std::string address(int host) const;
    discovery::Ipv4 ipv4(int host) const;

    // Answers every connection with the raw bytes.
    void terminal(int host, const std::string& answer);
    // Accepts and says nothing until the client closes.
    void silent(int host);
    // Connections the terminals and silent hosts accepted so far.
    int connections() const;

    // False when the accept queue would not fill (the test should skip).
    bool switchedOff(int host);

private:
    struct Holes;
    std::uint16_t port_ = 0;
    discovery::Ipv4 base_ = 0;
    std::vector<std::unique_ptr<testsupport::FakeTerminal>> fakes_;
    std::unique_ptr<Holes> holes_;
};

// "HTTP/1.1 <status>" with the headers and the body, Content-Length added.
std::string httpAnswer(const std::string& statusLine, const std::string& headers, const std::string& body);

}  // namespace discoverytest
