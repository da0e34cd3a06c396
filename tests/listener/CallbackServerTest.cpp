// The receiver's server against real loopback clients: the answer, keep-alive,
// what a callback carries, the bad-input table with what each refusal says,
// the memory budget and the connection limit.

#include "listener/CallbackServer.h"
#include "listener/RequestHandling.h"
#include "testsupport/HttpClient.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace listener {
namespace {

using namespace std::chrono_literals;
using TestClient = testsupport::HttpClient;

// A running server whose handlers keep every callback and refusal.
class ServerFixture : public ::testing::Test {
protected:
    void startServer(ServerSettings settings = {}) {
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        server_ = std::make_unique<CallbackServer>(
            settings,
            [this](Callback&& callback) {
                std::lock_guard lock(mutex_);
                callbacks_.push_back(std::move(callback));
                arrived_.notify_all();
            },
            [this](const Refusal& refusal) {
                std::lock_guard lock(mutex_);
                refusals_.push_back(refusal);
            });
        const StartOutcome started = server_->start();
        ASSERT_FALSE(started.failed) << started.errorText;
    }

    void SetUp() override { startServer(); }
    // The server's threads may still be handing over a callback: end them
    // before what they write to goes.
    void TearDown() override { server_.reset(); }

    std::uint16_t port() const { return server_->port(); }

    // Waits until `count` callbacks came (or 5 s) and returns them all.
    std::vector<Callback> callbacks(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 5s, [&] { return callbacks_.size() >= count; });
        return callbacks_;
    }

    // A plain request on a fresh connection is still answered.
    void expectStillServing() {
        TestClient client(port());
        ASSERT_TRUE(client.send(TestClient::request("POST", "/alive", "{}")));
        const auto response = client.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), 200u);
    }

    std::unique_ptr<CallbackServer> server_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Callback> callbacks_;
    std::vector<Refusal> refusals_;
};

TEST_F(ServerFixture, AnswersEveryRequestWithTheAnswerTextOverKeepAlive) {
    TestClient client(port());
    const std::string body = R"({"deviceKey":"84E0F42A6B1C","time":"1700000000"})";
    for (const char* target : {"/HeartBeat", "/eventCallBack?x=1"}) {
        ASSERT_TRUE(client.send(TestClient::request("POST", target, body)));
        const auto response = client.readResponse();
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->result_int(), 200u);
        EXPECT_EQ(response->body(), R"({"success":true})");
        EXPECT_EQ((*response)[boost::beast::http::field::content_type], "application/json");
        EXPECT_TRUE(response->keep_alive());
    }
    const auto received = callbacks(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].senderIp, "127.0.0.1");
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/HeartBeat");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[1].target, "/eventCallBack?x=1");
}

TEST_F(ServerFixture, AnyMethodAndPathIsACallbackFromTheSendersOwnAddress) {
    struct Case {
        const char* method;
        const char* target;
        const char* from;
    };
    const Case cases[] = {
        {"GET", "/", "127.0.0.2"},
        {"PUT", "/api/portrait/callback", "127.0.0.3"},
        {"DELETE", "/x?y=%1b[31m", "127.0.0.4"},
        {"PATCH", "*", "127.0.0.5"},
        {"NOTIFY", "/custom", "127.0.0.6"},
    };
    for (const Case& c : cases) {
        TestClient client(port(), c.from);
        ASSERT_TRUE(client.send(TestClient::request(c.method, c.target, "")));
        const auto response = client.readResponse();
        ASSERT_TRUE(response) << c.method << ' ' << c.target;
        EXPECT_EQ(response->result_int(), 200u) << c.method;
    }
    const auto received = callbacks(std::size(cases));
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].method, cases[i].method);
        EXPECT_EQ(received[i].target, cases[i].target);
        EXPECT_EQ(received[i].senderIp, cases[i].from);
    }
}

TEST_F(ServerFixture, ChosenAnswerAndHttp10CloseAfterTheAnswer) {
    server_.reset();
    ServerSettings settings;
    settings.answer = R"({"result":1,"success":true})";
    startServer(settings);

    TestClient client(port());
    ASSERT_TRUE(client.send("POST /HeartBeat HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}"));
    const auto response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body(), settings.answer);
    EXPECT_TRUE(client.closedWithin(2s));
}

TEST_F(ServerFixture, LargeBodiesArriveWholeBeyondWhatIsReservedAtOnce) {
    std::string body(CallbackBody::kReservedAtOnce + 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    TestClient client(port());
    ASSERT_TRUE(client.send(TestClient::request("POST", "/photo", body)));
    const auto response = client.readResponse(10s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 200u);
    EXPECT_TRUE(callbacks(1).at(0).body == body);
}

// Without a budget a sender may announce any length up to the limit;
// memory is taken for what arrives, the announcement only earns a bounded
// reserve.
TEST(CallbackBodyTest, AnnouncedLengthIsNotReservedInFullWithoutABudget) {
    CallbackRequest request;
    CallbackBody::reader reader(request, request.body());
    boost::system::error_code ec;
    reader.init(std::uint64_t{32} * 1024 * 1024, ec);
    EXPECT_FALSE(ec);
    EXPECT_LT(request.body().bytes.capacity(), std::size_t{32} * 1024 * 1024);
    const std::string pieces[] = {"ab", "", "cde"};
    for (const std::string& piece : pieces) {
        EXPECT_EQ(reader.put(boost::asio::buffer(piece), ec), piece.size());
        EXPECT_FALSE(ec);
    }
    EXPECT_EQ(request.body().bytes, "abcde");
}

// With a budget an announced length is paid for whole before any byte
// comes; a body of unknown length pays for each growth; what does not fit
// is refused, and every share comes back with its body.
TEST(CallbackBodyTest, BodiesTakeTheirShareOfTheBudgetAndGiveItBack) {
    MemoryBudget budget(100 * 1024);
    boost::system::error_code ec;
    {
        CallbackRequest announced;
        announced.body().budget = &budget;
        CallbackBody::reader reader(announced, announced.body());
        reader.init(std::uint64_t{60} * 1024, ec);
        EXPECT_FALSE(ec);
        EXPECT_EQ(budget.inUse(), 60u * 1024);
        EXPECT_GE(announced.body().bytes.capacity(), 60u * 1024);

        CallbackRequest tooLarge;
        tooLarge.body().budget = &budget;
        CallbackBody::reader refused(tooLarge, tooLarge.body());
        refused.init(std::uint64_t{50} * 1024, ec);
        EXPECT_EQ(ec, boost::system::errc::no_buffer_space);
        EXPECT_EQ(budget.inUse(), 60u * 1024) << "a refused body takes nothing";

        CallbackRequest chunked;
        chunked.body().budget = &budget;
        CallbackBody::reader growing(chunked, chunked.body());
        growing.init(boost::none, ec);
        EXPECT_FALSE(ec);
        const std::string piece(10 * 1024, 'c');
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(growing.put(boost::asio::buffer(piece), ec), piece.size());
            EXPECT_FALSE(ec);
            EXPECT_LE(chunked.body().bytes.capacity(), chunked.body().charged) << "held, but not paid for";
        }
        EXPECT_EQ(budget.inUse(), 80u * 1024);
        // Growing from 20 to 40 KiB holds both while the bytes move over:
        // 60 + 20 + 40 KiB do not fit.
        EXPECT_EQ(growing.put(boost::asio::buffer(piece), ec), 0u);
        EXPECT_EQ(ec, boost::system::errc::no_buffer_space);
        EXPECT_EQ(chunked.body().bytes.size(), 20u * 1024);
        EXPECT_EQ(budget.inUse(), 80u * 1024);
    }
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST_F(ServerFixture, ExpectContinueGetsTheGoAheadBeforeTheBody) {
    TestClient client(port());
    ASSERT_TRUE(client.send("POST /photo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
    const auto interim = client.readResponse(2s);
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->result_int(), 100u);
    ASSERT_TRUE(client.send("hello"));
    const auto response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 200u);
    EXPECT_EQ(callbacks(1).at(0).body, "hello");
}

// Each bad request gets its status and loses its connection; nothing is
// recorded and the server goes on serving.
TEST_F(ServerFixture, BadInputIsAnsweredAndClosedWithoutStoppingTheServer) {
    server_.reset();
    ServerSettings settings;
    settings.bodyLimit = 64 * 1024;  // the rule is the same at 32 MiB, the test is faster
    startServer(settings);

    const std::string bigHeader = "X-Fill: " + std::string(17 * 1024, 'a') + "\r\n";
    const std::string chunkedTooLong = "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                       "10000\r\n" + std::string(0x10000, 'b') + "\r\n" +
                                       "10\r\n" + std::string(16, 'b') + "\r\n0\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        unsigned status;
        std::string reason;
    };
    const Case cases[] = {
        {"header above 16 KiB", TestClient::request("POST", "/h", "{}", bigHeader), 431, "header over 16 KiB"},
        {"request line above 16 KiB", "GET /" + std::string(17 * 1024, 'p') + " HTTP/1.1\r\n\r\n", 431,
         "header over 16 KiB"},
        {"announced body above the limit", TestClient::request("POST", "/b", std::string(64 * 1024 + 1, 'b')), 413,
         "body over 64 KiB"},
        {"chunked body growing above the limit", chunkedTooLong, 413, "body over 64 KiB"},
        {"malformed request line", "HELLO\r\n\r\n", 400, "malformed request (bad method)"},
        {"no version", "GET /x\r\n\r\n", 400, "malformed request (bad target)"},
        {"bad version", "GET / HTTP/9\r\n\r\n", 400, "malformed request (bad version)"},
        {"bad header line", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400, "malformed request (bad field)"},
        {"bad content length", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", 400,
         "malformed request (bad Content-Length)"},
        {"binary garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", 400,
         "malformed request (bad method)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestClient client(port(), "127.0.0.7");
        client.send(c.bytes);
        const auto response = client.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), c.status);
        EXPECT_EQ(response->body(), c.reason + "\n");
        EXPECT_FALSE(response->keep_alive());
        EXPECT_TRUE(client.closedWithin(3s));
        expectStillServing();
    }
    const auto received = callbacks(std::size(cases));
    EXPECT_EQ(received.size(), std::size(cases));  // only the "/alive" checks
    for (const Callback& callback : received) EXPECT_EQ(callback.target, "/alive");

    std::lock_guard lock(mutex_);
    ASSERT_EQ(refusals_.size(), std::size(cases));
    for (std::size_t i = 0; i < refusals_.size(); ++i) {
        EXPECT_EQ(refusals_[i].senderIp, "127.0.0.7");
        EXPECT_EQ(refusals_[i].status, cases[i].status);
        EXPECT_EQ(refusals_[i].reason, cases[i].reason);
    }
}

// Many senders announce large bodies at once: those that fit in the budget
// are served, the others answered 503 before they send their bodies, and
// the budget is whole again once the bodies are handled.
TEST_F(ServerFixture, BodiesBeyondTheMemoryBudgetAreAnswered503) {
    server_.reset();
    ServerSettings settings;
    settings.bodyMemory = 1024 * 1024;
    startServer(settings);

    constexpr std::size_t kSenders = 12;
    constexpr std::size_t kBody = 300 * 1024;  // three fit in 1 MiB
    const std::string head = "POST /photo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
    std::vector<std::unique_ptr<TestClient>> senders;
    std::vector<std::unique_ptr<TestClient>> held;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < kSenders; ++i) {
        senders.push_back(std::make_unique<TestClient>(port(), "127.0.1." + std::to_string(i + 1)));
        ASSERT_TRUE(senders.back()->send(head));
    }
    for (auto& sender : senders) {
        // A refused sender hears at once; an admitted one waits for its body.
        const auto response = sender->readResponse(500ms);
        if (!response) {
            held.push_back(std::move(sender));
            continue;
        }
        ++refused;
        EXPECT_EQ(response->result_int(), 503u);
        EXPECT_EQ(response->body(), "bodies in flight would pass the 1 MiB memory budget\n");
        EXPECT_EQ((*response)[boost::beast::http::field::retry_after], "1");
    }
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(refused, kSenders - 3);

    const std::string body(kBody, 'p');
    for (auto& sender : held) {
        ASSERT_TRUE(sender->send(body));
        const auto response = sender->readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), 200u);
    }
    EXPECT_EQ(callbacks(3).size(), 3u);

    // Every share came back: three more fit again.
    std::vector<std::unique_ptr<TestClient>> again;
    for (int i = 0; i < 3; ++i) {
        again.push_back(std::make_unique<TestClient>(port()));
        ASSERT_TRUE(again.back()->send(head));
    }
    for (auto& sender : again) {
        ASSERT_TRUE(sender->send(body));
        const auto response = sender->readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), 200u);
    }
    std::lock_guard lock(mutex_);
    EXPECT_EQ(refusals_.size(), kSenders - 3);
}

TEST_F(ServerFixture, SenderThatStopsMidBodyIsDroppedAfterTheIdleTimeOut) {
    server_.reset();
    ServerSettings settings;
    settings.idleTimeout = 300ms;
    startServer(settings);

    TestClient stalled(port(), "127.0.0.9");
    ASSERT_TRUE(stalled.send("POST /HeartBeat HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"half"));
    expectStillServing();  // meanwhile others are served
    EXPECT_TRUE(stalled.closedWithin(3s));

    // One that trickles its body more slowly than the time-out, but never
    // falls silent for that long, is served.
    TestClient slow(port());
    ASSERT_TRUE(slow.send("POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n"));
    for (const char* piece : {"a", "b", "c", "d"}) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(slow.send(piece));
    }
    const auto response = slow.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 200u);

    const auto received = callbacks(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].target, "/alive");
    EXPECT_EQ(received[1].body, "abcd");
}

TEST_F(ServerFixture, SenderThatClosesMidBodyIsNotACallback) {
    {
        TestClient client(port());
        ASSERT_TRUE(client.send("POST /HeartBeat HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"half"));
    }
    expectStillServing();
    const auto received = callbacks(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/alive");
}

TEST_F(ServerFixture, ConnectionsAboveTheLimitAreAnswered503UntilASlotIsFree) {
    server_.reset();
    ServerSettings settings;
    settings.maxConnections = 2;
    startServer(settings);

    auto first = std::make_unique<TestClient>(port());
    TestClient second(port());
    ASSERT_TRUE(first->send(TestClient::request("POST", "/1", "")));
    ASSERT_TRUE(first->readResponse());
    ASSERT_TRUE(second.send(TestClient::request("POST", "/2", "")));
    ASSERT_TRUE(second.readResponse());

    TestClient third(port(), "127.0.0.3");
    ASSERT_TRUE(third.send(TestClient::request("POST", "/3", "")));
    const auto refused = third.readResponse(3s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result_int(), 503u);
    EXPECT_EQ(refused->body(), "over 2 connections\n");
    EXPECT_TRUE(third.closedWithin(3s));
    EXPECT_EQ(server_->openConnections(), 2u);

    first.reset();  // frees a slot: the next one is served
    const auto start = std::chrono::steady_clock::now();
    std::optional<testsupport::Response> response;
    while (!response && std::chrono::steady_clock::now() - start < 3s) {
        TestClient fourth(port());
        ASSERT_TRUE(fourth.send(TestClient::request("POST", "/4", "")));
        response = fourth.readResponse();
        if (response && response->result_int() != 200u) response.reset();  // the slot was not free yet
    }
    ASSERT_TRUE(response);
    EXPECT_EQ(callbacks(3).back().target, "/4");
    std::lock_guard lock(mutex_);
    ASSERT_GE(refusals_.size(), 1u);
    EXPECT_EQ(refusals_[0].senderIp, "127.0.0.3");
    EXPECT_EQ(refusals_[0].status, 503u);
}

TEST(CallbackServerTest, PortInUseIsAClearError) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor taken(
        context, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const std::uint16_t port = taken.local_endpoint().port();

    for (const char* bind : {"127.0.0.1", "0.0.0.0"}) {
        ServerSettings settings;
        settings.bindAddress = bind;
        settings.port = port;
        CallbackServer server(settings, [](Callback&&) {});
        const StartOutcome started = server.start();
        EXPECT_TRUE(started.failed) << bind;
        EXPECT_EQ(started.errorText, "port " + std::to_string(port) + " on " + bind + " is already in use");
    }
}

TEST(CallbackServerTest, BindAddressErrors) {
    struct Case {
        const char* bind;
        const char* error;
    };
    const Case cases[] = {
        {"not-an-ip", "not an IP address: not-an-ip"},
        {"192.0.2.1", "192.0.2.1 is not an address of this computer"},
    };
    for (const Case& c : cases) {
        ServerSettings settings;
        settings.bindAddress = c.bind;
        settings.port = 0;
        CallbackServer server(settings, [](Callback&&) {});
        const StartOutcome started = server.start();
        EXPECT_TRUE(started.failed);
        EXPECT_EQ(started.errorText, c.error);
    }
}

TEST(CallbackServerTest, ListensOnIpv6Loopback) {
    ServerSettings settings;
    settings.bindAddress = "::1";
    settings.port = 0;
    std::mutex mutex;
    std::string sender;
    CallbackServer server(settings, [&](Callback&& callback) {
        std::lock_guard lock(mutex);
        sender = callback.senderIp;
    });
    const StartOutcome started = server.start();
    if (started.failed) GTEST_SKIP() << "no IPv6 loopback here: " << started.errorText;
    TestClient client(server.port(), "::1", "::1");
    ASSERT_TRUE(client.send(TestClient::request("POST", "/v6", "")));
    ASSERT_TRUE(client.readResponse());
    std::lock_guard lock(mutex);
    EXPECT_EQ(sender, "::1");
}

TEST(CallbackServerTest, StopClosesOpenConnections) {
    ServerSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.port = 0;
    CallbackServer server(settings, [](Callback&&) {});
    ASSERT_FALSE(server.start().failed);
    TestClient idle(server.port());
    ASSERT_TRUE(idle.send(TestClient::request("POST", "/x", "")));
    ASSERT_TRUE(idle.readResponse());
    server.stop();
    EXPECT_TRUE(idle.closedWithin(2s));
    server.stop();
}

}  // namespace
}  // namespace listener
