#include "discoverytest/LoopbackSite.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <deque>
#include <memory>
#include <random>

namespace discoverytest {

namespace net = boost::asio;
using tcp = net::ip::tcp;

struct LoopbackSite::Holes {
    net::io_context context;
    std::deque<tcp::acceptor> listeners;
    std::deque<tcp::socket> fillers;
};

LoopbackSite::LoopbackSite(std::uint16_t port) : holes_(std::make_unique<Holes>())
{
    port_ = port != 0 ? port : testsupport::unusedLoopbackPort();
    std::random_device random;
    // 127.100.0.0 to 127.199.249.0: apart from the addresses the other
    // command-line tests take one by one.
    const unsigned pick = random();
    base_ = discovery::Ipv4{127} << 24 | (100 + pick % 100) << 16 | (pick / 100 % 250) << 8;
}

LoopbackSite::~LoopbackSite() = default;

std::string LoopbackSite::block() const
{
    return discovery::ipv4Text(base_) + "/24";
}

std::string LoopbackSite::address(int host) const
{
    return discovery::ipv4Text(ipv4(host));
}

discovery::Ipv4 LoopbackSite::ipv4(int host) const
{
    return base_ | static_cast<discovery::Ipv4>(host & 0xFF);
}

int LoopbackSite::connections() const
{
    int total = 0;
    for (const auto& fake : fakes_) total += fake->connections();
    return total;
}

void LoopbackSite::terminal(int host, const std::string& answer)
{
    testsupport::FakeTerminal::Options options;
    options.address = address(host);
    options.port = port_;
    options.everyConnection = true;
    fakes_.push_back(std::make_unique<testsupport::FakeTerminal>(
        testsupport::FakeTerminal::Script{testsupport::FakeTerminal::send(answer)}, options));
}

void LoopbackSite::silent(int host)
{
    testsupport::FakeTerminal::Options options;
    options.address = address(host);
    options.port = port_;
    options.everyConnection = true;
    fakes_.push_back(std::make_unique<testsupport::FakeTerminal>(
        testsupport::FakeTerminal::Script{testsupport::FakeTerminal::awaitClientClose()}, options));
}

bool LoopbackSite::switchedOff(int host)
{
    using namespace std::chrono_literals;
    const tcp::endpoint endpoint(net::ip::make_address_v4(address(host)), port_);
    tcp::acceptor& listener = holes_->listeners.emplace_back(holes_->context);
    boost::system::error_code ec;
    listener.open(endpoint.protocol(), ec);
    if (!ec) listener.bind(endpoint, ec);
    if (!ec) listener.listen(0, ec);
    if (ec) return false;
    // Connect until one connection stays pending: the queue is full then.
    for (int i = 0; i < 16; ++i) {
        tcp::socket& filler = holes_->fillers.emplace_back(holes_->context);
        // Shared: the pending connect completes long after this returns.
        auto connected = std::make_shared<bool>(false);
        filler.async_connect(endpoint, [connected](boost::system::error_code) { *connected = true; });
        holes_->context.restart();
        holes_->context.run_for(200ms);
        if (!*connected) return true;
    }
    return false;
}

std::string httpAnswer(const std::string& statusLine, const std::string& headers, const std::string& body)
{
    return statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace discoverytest
