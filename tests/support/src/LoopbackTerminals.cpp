#include "testsupport/LoopbackTerminals.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <deque>
#include <random>

namespace testsupport {

std::string nextLoopbackAddress()
{
    static std::atomic<unsigned> counter{[] {
        std::random_device random;
        return static_cast<unsigned>(random());
    }()};
    const unsigned n = counter++;
    return "127." + std::to_string(16 + n / 62500 % 230) + "." + std::to_string(n / 250 % 250) + "." +
           std::to_string(2 + n % 250);
}

std::string httpAnswer(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

namespace {

// Another test may hold an address's port 8090 this very moment; take the next.
template <class Make>
auto onFreshAddress(std::string& ip, Make make)
{
    for (int attempt = 0;; ++attempt) {
        ip = nextLoopbackAddress();
        try {
            return make(ip);
        } catch (const std::exception&) {
            if (attempt == 20) throw;
        }
    }
}

}  // namespace

LoopbackTerminal::LoopbackTerminal(const std::string& body) : LoopbackTerminal({FakeTerminal::send(httpAnswer(body))})
{
}

LoopbackTerminal::LoopbackTerminal(FakeTerminal::Script script)
{
    fake_ = onFreshAddress(ip_, [&](const std::string& ip) {
        FakeTerminal::Options options;
        options.address = ip;
        options.port = 8090;
        options.everyConnection = true;
        return std::make_unique<FakeTerminal>(script, options);
    });
}

// Plain Asio, so the same listener serves the Windows build under Wine.
struct BlackHole::Sockets {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor listener{context};
    std::deque<boost::asio::ip::tcp::socket> fillers;
};

BlackHole::BlackHole()
{
    namespace net = boost::asio;
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 20 && !ready_; ++attempt) {
        sockets_ = std::make_unique<Sockets>();
        ip_ = nextLoopbackAddress();
        const net::ip::tcp::endpoint address(net::ip::make_address(ip_), 8090);
        boost::system::error_code ec;
        sockets_->listener.open(address.protocol(), ec);
        if (!ec) sockets_->listener.bind(address, ec);
        if (!ec) sockets_->listener.listen(0, ec);
        if (ec) continue;
        // Connect until one connection stays pending: the queue is full then.
        for (int i = 0; i < 16 && !ready_; ++i) {
            auto& filler = sockets_->fillers.emplace_back(sockets_->context);
            bool connected = false;
            filler.async_connect(address, [&connected](boost::system::error_code) { connected = true; });
            sockets_->context.restart();
            sockets_->context.run_for(200ms);
            ready_ = !connected;
        }
    }
}

BlackHole::~BlackHole() = default;

}  // namespace testsupport
