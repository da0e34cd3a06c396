// The fake terminal itself: its waits end by themselves and say what never
// came, and it serves on the loopback address a test chooses.

#include "testsupport/FakeTerminal.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace testsupport {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Sends `request` to the fake and returns all it answers up to its close.
std::string exchange(const std::string& address, std::uint16_t port, const std::string& request) {
    net::io_context context;
    tcp::socket socket(context);
    socket.connect({net::ip::make_address(address), port});
    net::write(socket, net::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    net::read(socket, net::dynamic_buffer(answer), ec);
    return answer;
}

TEST(FakeTerminalTest, WaitForAClientThatNeverComesEndsAndSaysSo) {
    FakeTerminal terminal({FakeTerminal::send("x")}, {.waitLimit = 200ms});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(terminal.receivedRequest(), "served 0 of 1 expected client(s) within 1200 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(FakeTerminalTest, ClientThatStopsInsideItsRequestFailsTheTest) {
    net::io_context context;
    tcp::socket client(context);
    EXPECT_NONFATAL_FAILURE(
        {
            FakeTerminal terminal({FakeTerminal::send("x")}, {.waitLimit = 200ms});
            client.connect({net::ip::make_address("127.0.0.1"), terminal.port()});
            net::write(client, net::buffer(std::string("POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\nab")));
            terminal.receivedRequest();
        },
        "no complete request within 200 ms (40 bytes came)");
}

TEST(FakeTerminalTest, ClientThatNeverClosesFailsTheTest) {
    net::io_context context;
    tcp::socket client(context);
    EXPECT_NONFATAL_FAILURE(
        {
            FakeTerminal terminal({FakeTerminal::awaitClientClose()}, {.waitLimit = 200ms});
            client.connect({net::ip::make_address("127.0.0.1"), terminal.port()});
            net::write(client, net::buffer(std::string("GET / HTTP/1.0\r\n\r\n")));
            terminal.receivedRequest();
        },
        "the client did not close its connection within 200 ms");
}

// Several fakes can stand side by side on one port, each on its own address.
TEST(FakeTerminalTest, ServesEveryClientOnTheChosenAddressWhenAskedTo) {
    FakeTerminal first({FakeTerminal::send("one")}, {.address = "127.0.0.2", .everyConnection = true});
    FakeTerminal second({FakeTerminal::send("two")}, {.address = "127.0.0.3", .port = first.port()});
    EXPECT_EQ(first.where(), "127.0.0.2:" + std::to_string(first.port()));

    EXPECT_EQ(exchange("127.0.0.2", first.port(), "A\r\n\r\n"), "one");
    EXPECT_EQ(exchange("127.0.0.2", first.port(), "B\r\n\r\n"), "one");
    EXPECT_EQ(exchange("127.0.0.3", second.port(), "C\r\n\r\n"), "two");
    EXPECT_EQ(first.receivedRequests(2), (std::vector<std::string>{"A\r\n\r\n", "B\r\n\r\n"}));
    EXPECT_EQ(first.connections(), 2);
    EXPECT_EQ(second.receivedRequest(), "C\r\n\r\n");
}

TEST(FakeTerminalTest, RefusesAddressesOffThisMachine) {
    for (const char* address : {"10.0.0.1", "0.0.0.0", "::"}) {
        SCOPED_TRACE(address);
        EXPECT_THROW(FakeTerminal({}, {.address = address}), std::invalid_argument);
    }
}

}  // namespace
}  // namespace testsupport
