// The fake terminal itself: its waits end by themselves and say what never
// came, and it serves on the loopback address a test chooses.

#include "testsupport/FakeTerminal.h"
#include "testsupport/HttpClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace testsupport {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Sends a request with `body` to the fake and returns the body it answers.
std::string exchange(const std::string& address, std::uint16_t port, const std::string& body) {
    HttpClient client(port, "127.0.0.1", address);
    EXPECT_TRUE(client.send(HttpClient::request("POST", "/", body)));
    const std::optional<Response> answer = client.readResponse();
    return answer ? answer->body() : "(no answer)";
}

std::string answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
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
    FakeTerminal first({FakeTerminal::send(answer("one"))}, {.address = "127.0.0.2", .everyConnection = true});
    FakeTerminal second({FakeTerminal::send(answer("two"))}, {.address = "127.0.0.3", .port = first.port()});
    EXPECT_EQ(first.where(), "127.0.0.2:" + std::to_string(first.port()));

    EXPECT_EQ(exchange("127.0.0.2", first.port(), "A"), "one");
    EXPECT_EQ(exchange("127.0.0.2", first.port(), "B"), "one");
    EXPECT_EQ(exchange("127.0.0.3", second.port(), "C"), "two");
    const std::vector<std::string> requests = first.receivedRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\nA"));
    EXPECT_TRUE(requests[1].ends_with("\r\n\r\nB"));
    EXPECT_EQ(first.connections(), 2);
    EXPECT_TRUE(second.receivedRequest().ends_with("\r\n\r\nC"));
}

TEST(FakeTerminalTest, RefusesAddressesOffThisMachine) {
    for (const char* address : {"10.0.0.1", "0.0.0.0", "::"}) {
        SCOPED_TRACE(address);
        EXPECT_THROW(FakeTerminal({}, {.address = address}), std::invalid_argument);
    }
}

}  // namespace
}  // namespace testsupport
