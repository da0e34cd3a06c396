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
#include <map>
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
    // The address and port given in the settings are replaced: port 0 lets the system pick a free
    // one, so test runs do not collide. A test that needs other settings resets server_ first,
    // because SetUp has already started one with the defaults.
    void startServer(ServerSettings settings = {}) {
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        server_ = std::make_unique<CallbackServer>(
            settings,
            [this](Callback&& callback) {
                // The handlers run on the server's threads while the test reads the same lists,
                // hence the lock in both.
                std::lock_guard lock(mutex_);
                callbacks_.push_back(std::move(callback));
                arrived_.notify_all();
            },
            [this](const Refusal& refusal) {
                // Nothing waits for refusals, so there is no notify. The tests read the list under
                // the lock after the client has its answer, and so count on the refusal having
                // been handed over by then.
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
        // The wait gives up the lock while it sleeps, so the handler can add to the list. After a
        // time-out the caller gets whatever came, which may be fewer than asked for; hence the
        // size checks in the tests. The result is a copy that can be read without the lock.
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 5s, [&] { return callbacks_.size() >= count; });
        return callbacks_;
    }

    // A plain request on a fresh connection is still answered.
    void expectStillServing() {
        // Leaves a callback for "/alive" in callbacks_, which a test calling this has to allow for
        // in its counts.
        TestClient client(port());
        ASSERT_TRUE(client.send(TestClient::request("POST", "/alive", "{}")));
        const auto response = client.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), 200u);
    }

    // Declared first, so it would be destroyed last, after the mutex and the lists its threads
    // write to. That is why TearDown ends it explicitly.
    std::unique_ptr<CallbackServer> server_;
    // Guards callbacks_ and refusals_. It is not recursive: a test must not hold it while it calls
    // callbacks().
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Callback> callbacks_;
    std::vector<Refusal> refusals_;
};

TEST_F(ServerFixture, AnswersEveryRequestWithTheAnswerTextOverKeepAlive) {
    TestClient client(port());
    const std::string body = R"({"deviceKey":"84E0F42A6B1C","time":"1700000000"})";
    // Both requests use the one client, so the second answer shows that the connection was kept.
    for (const char* target : {"/HeartBeat", "/eventCallBack?x=1"}) {
        ASSERT_TRUE(client.send(TestClient::request("POST", target, body)));
        const auto response = client.readResponse();
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->result_int(), 200u);
        EXPECT_EQ(response->body(), R"({"success":true})");
        EXPECT_EQ((*response)[boost::beast::http::field::content_type], "application/json");
        EXPECT_TRUE(response->keep_alive());
    }
    // Waiting makes the check independent of whether the answer or the handler's work is seen
    // first.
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
    // Each sender has its own loopback address, which ties a callback to its request. The
    // escape-like target is expected back unchanged: what is recorded is raw, and escaping belongs
    // to the display.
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
        // The answer is read before the next client connects, so the requests do not overlap and
        // the callbacks can be compared with the table by index.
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
    // Ends the server from SetUp before another takes its place in the fixture.
    server_.reset();
    ServerSettings settings;
    settings.answer = R"({"result":1,"success":true})";
    startServer(settings);

    TestClient client(port());
    // An HTTP/1.0 request that does not ask for keep-alive ends its connection with the answer,
    // unlike the 1.1 requests above.
    ASSERT_TRUE(client.send("POST /HeartBeat HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}"));
    const auto response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body(), settings.answer);
    EXPECT_TRUE(client.closedWithin(2s));
}

TEST_F(ServerFixture, LargeBodiesArriveWholeBeyondWhatIsReservedAtOnce) {
    // More than a mebibyte past the first reserve, so the body has to grow while it is being read.
    std::string body(CallbackBody::kReservedAtOnce + 1024 * 1024 + 7, '\0');
    // The letter follows from the position, so a lost, repeated or swapped piece shows: a missing
    // 1024 bytes, for one, would shift the letters by 10.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    TestClient client(port());
    ASSERT_TRUE(client.send(TestClient::request("POST", "/photo", body)));
    const auto response = client.readResponse(10s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 200u);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes. If no callback came,
    // at() throws, and the test fails instead of reading past the end.
    EXPECT_TRUE(callbacks(1).at(0).body == body);
}

// Without a budget a sender may announce any length up to the limit;
// memory is taken for what arrives, the announcement only earns a bounded
// reserve.
TEST(CallbackBodyTest, AnnouncedLengthIsNotReservedInFullWithoutABudget) {
    CallbackRequest request;
    CallbackBody::reader reader(request, request.body());
    boost::system::error_code ec;
    // Announces 32 MiB without sending any of it; the capacity checked below must stay under that.
    reader.init(std::uint64_t{32} * 1024 * 1024, ec);
    EXPECT_FALSE(ec);
    EXPECT_LT(request.body().bytes.capacity(), std::size_t{32} * 1024 * 1024);
    // The empty piece in the middle must be taken as zero bytes without an error.
    const std::string pieces[] = {"ab", "", "cde"};
    for (const std::string& piece : pieces) {
        EXPECT_EQ(reader.put(boost::asio::buffer(piece), ec), piece.size());
        EXPECT_FALSE(ec);
    }
    EXPECT_EQ(request.body().bytes, "abcde");
}

// One body being read with a budget, as the parser feeds it.
struct BudgetedBody {
    // The budget is set before init, so the reader works with it from the start. Without a budget
    // the body would behave as in the test above.
    BudgetedBody(MemoryBudget& budget, boost::optional<std::uint64_t> announced) : reader(request, request.body()) {
        request.body().budget = &budget;
        boost::system::error_code ec;
        reader.init(announced, ec);
        EXPECT_FALSE(ec);
    }
    // Puts `bytes` more in pieces of 1 KiB; the first error, if any.
    boost::system::error_code put(std::size_t bytes) {
        const std::string piece(1024, 'b');
        boost::system::error_code ec;
        // Stops at the first error. The pieces put before it stay in the body, which the tests use
        // to see how far it got; the last piece is cut to what is left.
        for (std::size_t done = 0; done < bytes && !ec; done += piece.size()) {
            reader.put(boost::asio::buffer(piece.data(), std::min(piece.size(), bytes - done)), ec);
        }
        return ec;
    }
    std::uint64_t charged() const { return request.body().charged; }

    // Declared before the reader, which is built on references to it: the request is made first
    // and destroyed last.
    CallbackRequest request;
    CallbackBody::reader reader;
};

// A body is charged for the bytes that came, not for the length it
// announces; large bodies stop short of the reserve, which small ones may
// use; every share comes back with its body.
TEST(CallbackBodyTest, BodiesAreChargedForWhatCameAndLargeOnesLeaveTheReserve) {
    constexpr std::uint64_t KiB = 1024;
    MemoryBudget budget(512 * KiB, 128 * KiB);  // 384 KiB for large bodies
    {
        // The inner block ends the bodies before the final check, which expects the budget to be
        // empty again.
        BudgetedBody trickle(budget, std::uint64_t{32} * 1024 * KiB);
        EXPECT_EQ(budget.inUse(), 0u) << "an announcement costs nothing";
        // The 100 bytes cost 4 KiB, as memory is charged in the size it is taken in and not byte
        // by byte.
        EXPECT_FALSE(trickle.put(100));
        EXPECT_EQ(budget.inUse(), 4 * KiB);

        // Of unknown length: grows by doubling, paying for each growth.
        BudgetedBody first(budget, boost::none);
        // 120 KiB do not fit in 64, so the body has doubled to 128 KiB and pays for that.
        EXPECT_FALSE(first.put(120 * KiB));
        EXPECT_EQ(first.charged(), 128 * KiB);
        EXPECT_LE(first.request.body().bytes.capacity(), first.charged()) << "held, but not paid for";

        // From 128 to 256 KiB holds both while the bytes move over, which
        // would pass 384 KiB: refused, and what it held stays paid for.
        BudgetedBody second(budget, boost::none);
        EXPECT_FALSE(second.put(120 * KiB));
        // In use are 4 + 128 + 128 = 260 KiB. The new 256 KiB would come on top, since the old 128
        // are given back after the move: 516 KiB, past the 384 for large bodies.
        EXPECT_EQ(second.put(20 * KiB), boost::system::errc::no_buffer_space);
        // Of the 20 KiB, eight pieces still fit behind the first 120; the ninth needs the growth
        // and is refused, and what was stored stays.
        EXPECT_EQ(second.request.body().bytes.size(), 128 * KiB);
        EXPECT_EQ(budget.inUse(), (4 + 128 + 128) * KiB);

        // Small bodies still fit, in the reserve; a third large one does not.
        BudgetedBody smallAnnounced(budget, std::uint64_t{64} * KiB);
        // Brings the total to 260 + 64 = 324 KiB. The chunked body after it ends at 388, past the
        // 384 large ones may use but within the 512 in all.
        EXPECT_FALSE(smallAnnounced.put(64 * KiB));
        EXPECT_EQ(smallAnnounced.charged(), 64 * KiB) << "never beyond its announced length";
        BudgetedBody smallChunked(budget, boost::none);
        EXPECT_FALSE(smallChunked.put(64 * KiB));
        EXPECT_EQ(budget.inUse(), (4 + 128 + 128 + 64 + 64) * KiB);
        // One byte more means growing past 64 KiB, where the reserve no longer helps. The sum
        // below is unchanged, so a refused growth charges nothing.
        EXPECT_EQ(smallChunked.put(1), boost::system::errc::no_buffer_space) << "past 64 KiB it is large";
        EXPECT_EQ(budget.inUse(), (4 + 128 + 128 + 64 + 64) * KiB);
    }
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST_F(ServerFixture, ExpectContinueGetsTheGoAheadBeforeTheBody) {
    TestClient client(port());
    // Sends the header alone. A client that asks for 100-continue holds back its body, so a server
    // that simply waited for the body would leave both sides waiting.
    ASSERT_TRUE(client.send("POST /photo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
    const auto interim = client.readResponse(2s);
    ASSERT_TRUE(interim);
    // The interim answer is read as a response of its own; the final one follows on the same
    // connection after the body.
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
    // The first chunk is 0x10000 = 65536 bytes, exactly the 64 KiB limit, and the second adds 16.
    // No length is announced, so the excess shows up only while the chunks are read.
    const std::string chunkedTooLong = "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                       "10000\r\n" + std::string(0x10000, 'b') + "\r\n" +
                                       "10\r\n" + std::string(16, 'b') + "\r\n0\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        unsigned status;
        std::string reason;
    };
    // The reason is expected twice: as the body of the answer and, further down, in the refusal
    // handed to the program. The announced body is one byte over the limit. The last case gives
    // its length because it holds NUL bytes.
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
        {"unknown transfer coding", "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n", 501,
         "transfer coding \"xchunked\" not supported"},
        {"a coding before chunked",
         "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 501,
         "transfer coding \"gzip\" not supported"},
        {"a second Transfer-Encoding field",
         "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         400, "malformed request (bad Transfer-Encoding)"},
        {"binary garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", 400,
         "malformed request (bad method)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestClient client(port(), "127.0.0.7");
        // The result is not checked: the server may refuse and close while the client is still
        // writing, and then the send can fail although the answer is right.
        client.send(c.bytes);
        const auto response = client.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), c.status);
        EXPECT_EQ(response->body(), c.reason + "\n");
        EXPECT_FALSE(response->keep_alive());
        EXPECT_TRUE(client.closedWithin(3s));
        // Adds one "/alive" callback per case, so the count below equals the number of cases
        // exactly when no bad request was recorded.
        expectStillServing();
    }
    const auto received = callbacks(std::size(cases));
    EXPECT_EQ(received.size(), std::size(cases));  // only the "/alive" checks
    for (const Callback& callback : received) EXPECT_EQ(callback.target, "/alive");

    // Each status in this table stands for one cause, so the expected cause can be looked up from
    // it.
    const std::map<unsigned, RefusalCause> causeOf{{400, RefusalCause::Malformed},
                                                   {413, RefusalCause::BodyTooLarge},
                                                   {431, RefusalCause::HeaderTooLarge},
                                                   {501, RefusalCause::UnknownCoding}};
    // Taken after callbacks() has returned, because that function locks the same mutex and would
    // block for good if it were held here.
    std::lock_guard lock(mutex_);
    ASSERT_EQ(refusals_.size(), std::size(cases));
    for (std::size_t i = 0; i < refusals_.size(); ++i) {
        EXPECT_EQ(refusals_[i].senderIp, "127.0.0.7");
        EXPECT_EQ(refusals_[i].status, cases[i].status);
        EXPECT_EQ(refusals_[i].reason, cases[i].reason);
        EXPECT_EQ(refusals_[i].cause, causeOf.at(cases[i].status)) << cases[i].what;
    }
}

// Chunked is the one transfer coding the receiver decodes, however it is
// written.
TEST_F(ServerFixture, ChunkedBodiesArriveWholeHoweverTheCodingIsWritten) {
    // The name of the coding is matched without regard to case or to the spaces around it, and a
    // field after it does no harm.
    const char* const fields[] = {"Transfer-Encoding: chunked", "Transfer-Encoding: Chunked",
                                  "Transfer-Encoding:   CHUNKED  ", "Transfer-Encoding: chunked\r\nX-Other: 1"};
    for (const char* field : fields) {
        TestClient client(port());
        // Two chunks of 5 and 6 bytes, joined to "hello world" without their size lines.
        ASSERT_TRUE(client.send(std::string("POST /chunked HTTP/1.1\r\nHost: x\r\n") + field +
                                "\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
        const auto response = client.readResponse();
        ASSERT_TRUE(response) << field;
        EXPECT_EQ(response->result_int(), 200u) << field;
    }
    const auto received = callbacks(std::size(fields));
    ASSERT_EQ(received.size(), std::size(fields));
    for (const Callback& callback : received) EXPECT_EQ(callback.body, "hello world");
}

// Eight senders announce 32 MiB bodies, the whole default budget, and send a
// byte now and then. Terminals calling meanwhile are served at once; the
// tricklers are answered 408 once the grace is over, a sender keeping the
// rate is not.
TEST_F(ServerFixture, TricklingSendersAreDroppedAndHoldNothingMeanwhile) {
    server_.reset();
    ServerSettings settings;
    // A short grace, so that the tricklers are judged after a second.
    settings.bodyGrace = 1s;
    startServer(settings);

    // 33554432 is 32 * 1024 * 1024. If announced lengths were charged, eight of these would leave
    // nothing for the terminals below.
    const std::string head = "POST /photo HTTP/1.1\r\nHost: x\r\nContent-Length: 33554432\r\n\r\n";
    std::vector<std::unique_ptr<TestClient>> tricklers;
    for (int i = 0; i < 8; ++i) {
        tricklers.push_back(std::make_unique<TestClient>(port(), "127.0.3." + std::to_string(i + 1)));
        // The single byte starts the body. Nothing follows, so the rate falls short once the grace
        // is over.
        ASSERT_TRUE(tricklers.back()->send(head + "{"));
    }
    const auto started = std::chrono::steady_clock::now();

    for (int terminal = 1; terminal <= 6; ++terminal) {
        TestClient client(port(), "127.0.5." + std::to_string(terminal));
        ASSERT_TRUE(client.send(TestClient::request("POST", "/HeartBeat", std::string(60 * 1024, 'h'))));
        // The two seconds are the point here: a terminal must not have to wait for the tricklers
        // to be dropped.
        const auto response = client.readResponse(2s);
        ASSERT_TRUE(response) << terminal;
        EXPECT_EQ(response->result_int(), 200u) << terminal;
    }
    // 4 KiB/s, above the 1 KiB/s asked for, over one and a half seconds.
    TestClient keepingRate(port(), "127.0.4.1");
    // 6144 bytes are the six pieces of 1 KiB sent below, one each 250 ms. The last goes out after
    // 1.5 s, past the grace of 1 s, so the rate has been judged by then.
    ASSERT_TRUE(keepingRate.send("POST /steady HTTP/1.1\r\nHost: x\r\nContent-Length: 6144\r\n\r\n"));
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(keepingRate.send(std::string(1024, 's')));
    }
    const auto steady = keepingRate.readResponse(2s);
    ASSERT_TRUE(steady);
    EXPECT_EQ(steady->result_int(), 200u);

    for (auto& trickler : tricklers) {
        const auto response = trickler->readResponse(3s);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result_int(), 408u);
        EXPECT_EQ(response->body(), "body slower than 1 KiB/s\n");
    }
    // The idle time-out would drop silent senders as well, but much later; the time taken shows
    // that the rate rule did it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "long before the 30 s idle time-out";
    for (auto& trickler : tricklers) EXPECT_TRUE(trickler->closedWithin(3s));
    // Six terminals and the steady sender. The tricklers must not appear, as their bodies were
    // never complete.
    EXPECT_EQ(callbacks(7).size(), 7u);
    std::lock_guard lock(mutex_);
    ASSERT_EQ(refusals_.size(), 8u);
    for (const Refusal& refusal : refusals_) {
        EXPECT_EQ(refusal.status, 408u);
        EXPECT_EQ(refusal.cause, RefusalCause::TooSlow);
    }
}

// Large bodies take the budget as their bytes come; one whose growth does
// not fit beside the others is answered 503 then, while a small callback
// is still served from the reserve.
TEST_F(ServerFixture, LargeBodiesBeyondTheBudgetAre503WhileSmallCallbacksAreServed) {
    server_.reset();
    ServerSettings settings;
    // Leaves 768 KiB for large bodies and 256 KiB in reserve.
    settings.bodyMemory = 1024 * 1024;  // a quarter of it is the reserve
    startServer(settings);

    // Builds just the header, so that a test can announce one length and send less.
    const auto head = [](std::size_t length) {
        return "POST /photo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    TestClient holding(port(), "127.0.6.1");
    // 300 KiB do not fit in 256, so the body has doubled to the 512 KiB it announced, and it waits
    // for the rest.
    ASSERT_TRUE(holding.send(head(512 * 1024) + std::string(300 * 1024, 'a')));  // holds 512 KiB
    // Expecting no answer for 300 ms also gives the server time to take in these bytes, so that
    // the memory is held before the next sender comes.
    EXPECT_FALSE(holding.readResponse(300ms)) << "admitted, its body awaited";

    TestClient refused(port(), "127.0.6.2");
    // 512 KiB held and at least 300 more for this body make 812, over the 768 for large bodies.
    // The refusal comes while the body is read, not at its header.
    ASSERT_TRUE(refused.send(head(600 * 1024) + std::string(300 * 1024, 'b')));
    // A loaded machine, or Wine, can be slow to take in the 300 KiB.
    const auto response = refused.readResponse(10s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 503u);
    EXPECT_EQ(response->body(), "bodies in flight would pass the 1 MiB memory budget\n");
    // Tells the sender that the refusal is temporary and when to try again, in seconds.
    EXPECT_EQ((*response)[boost::beast::http::field::retry_after], "1");

    for (int terminal = 1; terminal <= 3; ++terminal) {
        TestClient small(port(), "127.0.7." + std::to_string(terminal));
        // 64 KiB is the largest size that still counts as small.
        ASSERT_TRUE(small.send(TestClient::request("POST", "/HeartBeat", std::string(64 * 1024, 's'))));
        const auto answer = small.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->result_int(), 200u);
    }

    // The missing 512 - 300 = 212 KiB. The body admitted first must still finish after another was
    // refused.
    ASSERT_TRUE(holding.send(std::string(212 * 1024, 'a')));
    const auto served = holding.readResponse();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->result_int(), 200u);
    // Three small callbacks came before it, so the held one is the fourth and last.
    EXPECT_EQ(callbacks(4).back().body, std::string(512 * 1024, 'a'));

    std::lock_guard lock(mutex_);
    ASSERT_EQ(refusals_.size(), 1u);
    EXPECT_EQ(refusals_[0].senderIp, "127.0.6.2");
    EXPECT_EQ(refusals_[0].cause, RefusalCause::MemoryBudget);
}

TEST_F(ServerFixture, SenderThatStopsMidBodyIsDroppedAfterTheIdleTimeOut) {
    server_.reset();
    ServerSettings settings;
    // Short enough for a test, yet twice the 150 ms pauses of the slow sender below.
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
    // The pauses add up to 600 ms, twice the time-out, but none reaches 300 ms. The request is
    // served because the time-out measures silence and not the whole request.
    for (const char* piece : {"a", "b", "c", "d"}) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(slow.send(piece));
    }
    const auto response = slow.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 200u);

    // Two callbacks, from the check in between and the slow sender; the half body of the stalled
    // one is not among them.
    const auto received = callbacks(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].target, "/alive");
    EXPECT_EQ(received[1].body, "abcd");
}

TEST_F(ServerFixture, SenderThatClosesMidBodyIsNotACallback) {
    {
        // The end of this block destroys the client and with it the connection, with most of the
        // announced 100 bytes unsent.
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

    // Held by pointer so that the test can close this connection early, while the second stays
    // open.
    auto first = std::make_unique<TestClient>(port());
    TestClient second(port());
    ASSERT_TRUE(first->send(TestClient::request("POST", "/1", "")));
    // Reading the answer makes sure that the server has taken the connection in. Keep-alive then
    // holds its slot, so both are in use when the third one comes.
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
    // The refused connection does not count as open.
    EXPECT_EQ(server_->openConnections(), 2u);

    first.reset();  // frees a slot: the next one is served
    const auto start = std::chrono::steady_clock::now();
    std::optional<testsupport::Response> response;
    // The server learns of the closed connection in its own time, so the first attempts may still
    // get 503. Each attempt uses a new client, because a refused connection is closed.
    while (!response && std::chrono::steady_clock::now() - start < 3s) {
        TestClient fourth(port());
        ASSERT_TRUE(fourth.send(TestClient::request("POST", "/4", "")));
        response = fourth.readResponse();
        if (response && response->result_int() != 200u) response.reset();  // the slot was not free yet
    }
    ASSERT_TRUE(response);
    // The first two connections and the fourth gave callbacks, the refused ones did not.
    EXPECT_EQ(callbacks(3).back().target, "/4");
    std::lock_guard lock(mutex_);
    // Attempts made too early in the loop add refusals of their own, so the number is open; the
    // first is still that of the third client.
    ASSERT_GE(refusals_.size(), 1u);
    EXPECT_EQ(refusals_[0].senderIp, "127.0.0.3");
    EXPECT_EQ(refusals_[0].status, 503u);
}

TEST(CallbackServerTest, PortInUseIsAClearError) {
    boost::asio::io_context context;
    // Opens, binds and listens in one step. Port 0 lets the system choose, and the port is then
    // read back for the servers that must fail on it.
    boost::asio::ip::tcp::acceptor taken(
        context, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const std::uint16_t port = taken.local_endpoint().port();

    // The port counts as taken both on the same address and on the wildcard address, which covers
    // it.
    for (const char* bind : {"127.0.0.1", "0.0.0.0"}) {
        ServerSettings settings;
        settings.bindAddress = bind;
        settings.port = port;
        // The handler for refusals may be left out.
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
    // The first text does not parse as an address. The second does, but comes from a block
    // reserved for documentation, so no computer should have it, and the failure comes from
    // binding.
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
    // Declared before the server and so destroyed after it: the handler refers to both, and its
    // threads may run until the server is gone.
    std::mutex mutex;
    std::string sender;
    CallbackServer server(settings, [&](Callback&& callback) {
        std::lock_guard lock(mutex);
        sender = callback.senderIp;
    });
    const StartOutcome started = server.start();
    // A machine without IPv6 cannot run this test, so a failed start skips it instead of failing
    // it.
    if (started.failed) GTEST_SKIP() << "no IPv6 loopback here: " << started.errorText;
    TestClient client(server.port(), "::1", "::1");
    ASSERT_TRUE(client.send(TestClient::request("POST", "/v6", "")));
    ASSERT_TRUE(client.readResponse());
    // There is no wait here, so the check relies on the handler having run before the answer was
    // sent. The lock is released before the server is destroyed, as it was declared later.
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
    // After the answer the connection stays open and idle, which is the state stop() has to end.
    ASSERT_TRUE(idle.readResponse());
    server.stop();
    EXPECT_TRUE(idle.closedWithin(2s));
    // A second stop must do no harm, as a caller may stop the server before its destructor runs.
    server.stop();
}

}  // namespace
}  // namespace listener
