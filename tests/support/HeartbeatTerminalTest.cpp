// The heartbeat terminal: after accepting a heartbeat URL it calls it, from
// its own address, every interval; it never calls anything but loopback.

#include "testsupport/FakeTerminal.h"
#include "testsupport/HeartbeatTerminal.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

namespace testsupport {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

std::string setHeartbeat(const std::string& address, std::uint16_t port, const std::string& formBody) {
    net::io_context context;
    tcp::socket socket(context);
    socket.connect({net::ip::make_address(address), port});
    const std::string request = "POST /setDeviceHeartBeat HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded"
                                "\r\nContent-Length: " + std::to_string(formBody.size()) + "\r\n\r\n" + formBody;
    net::write(socket, net::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    net::read(socket, net::dynamic_buffer(answer), ec);
    return answer;
}

TEST(HeartbeatTerminalTest, CallsTheGivenUrlEveryIntervalFromItsOwnAddress) {
    FakeTerminal::Options receiverOptions;
    receiverOptions.everyConnection = true;
    FakeTerminal receiver({FakeTerminal::send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")}, receiverOptions);

    HeartbeatTerminal terminal("127.0.0.61", 0);
    const std::string url = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(receiver.port()) + "%2FHeartBeat";
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = setHeartbeat("127.0.0.61", terminal.fake().port(), "pass=1&url=" + url + "&interval=1");
    EXPECT_NE(answer.find("\"success\":true"), std::string::npos);

    const std::vector<std::string> heartbeats = receiver.receivedRequests(2);
    ASSERT_EQ(heartbeats.size(), 2u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    for (const std::string& heartbeat : heartbeats) {
        EXPECT_EQ(heartbeat.rfind("POST /HeartBeat HTTP/1.1\r\n", 0), 0u) << heartbeat;
        EXPECT_NE(heartbeat.find("\"ip\":\"127.0.0.61\""), std::string::npos) << heartbeat;
    }
}

TEST(HeartbeatTerminalTest, OtherSettingsDoNotStartIt) {
    FakeTerminal::Options receiverOptions;
    receiverOptions.everyConnection = true;
    FakeTerminal receiver({FakeTerminal::send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")}, receiverOptions);
    HeartbeatTerminal terminal("127.0.0.62", 0);

    net::io_context context;
    tcp::socket socket(context);
    socket.connect({net::ip::make_address("127.0.0.62"), terminal.fake().port()});
    const std::string body = "url=http%3A%2F%2F127.0.0.1%3A" + std::to_string(receiver.port()) + "%2Fe";
    net::write(socket, net::buffer("POST /setEventCallBack HTTP/1.0\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body));
    std::string answer;
    boost::system::error_code ec;
    net::read(socket, net::dynamic_buffer(answer), ec);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(receiver.connections(), 0);
}

TEST(HeartbeatTerminalTest, RefusesToCallAnythingButLoopback) {
    // The complaint comes from the serving thread; the terminal's end waits for it.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            HeartbeatTerminal terminal("127.0.0.63", 0);
            setHeartbeat("127.0.0.63", terminal.fake().port(), "url=http%3A%2F%2F192.0.2.1%3A8888%2F&interval=1");
        },
        "calls loopback http URLs only");
}

}  // namespace
}  // namespace testsupport
