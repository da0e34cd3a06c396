// The transport against a scripted terminal on loopback: the request bytes,
// the reading of every kind of answer, and the failure messages.

#include "device/DeviceRequest.h"
#include "testsupport/FakeTerminal.h"

#include <boost/asio/ip/address.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace device {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeTerminal;

const std::string kConnectionFailed = "\n连接失败,请确认设备是否在同一网络内";
const std::string kPostProtocolFailure = "该设备版本接口未实现\n";
const std::string kPutProtocolFailure = "接口未实现\n";

// Short time-outs keep the slow cases fast; the rules are the same.
RequestSettings quickSettings(std::uint16_t port) {
    RequestSettings settings;
    settings.port = port;
    settings.connectTimeout = 1000ms;
    settings.readTimeout = 300ms;
    return settings;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(RequestSettingsTest, TimeOutsPerMethod) {
    const RequestSettings post = RequestSettings::forMethod(Method::Post);
    const RequestSettings put = RequestSettings::forMethod(Method::Put);
    EXPECT_EQ(post.port, 8090);
    EXPECT_EQ(post.connectTimeout, 2000ms);
    EXPECT_EQ(post.readTimeout, 30000ms);
    EXPECT_EQ(put.port, 8090);
    EXPECT_EQ(put.connectTimeout, 2000ms);
    EXPECT_EQ(put.readTimeout, 3000ms);
}

// ---------------------------------------------------------------------------
// The request on the wire.

struct WireCase {
    const char* name;
    Method method;
    ParamList lines;
    std::string path;
    std::string deviceIp;
    std::string request;  // "{port}" stands for the terminal's port
};

// Test names say which case failed; the raw bytes of the case say nothing.
void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

class RequestWireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(RequestWireTest, SendsExactBytes) {
    const WireCase& c = GetParam();
    FakeTerminal terminal({FakeTerminal::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    const RequestOutcome outcome =
        sendDeviceRequest(c.method, c.lines, c.path, c.deviceIp, quickSettings(terminal.port()));
    EXPECT_FALSE(outcome.failed) << outcome.failureMessage;
    EXPECT_EQ(outcome.responseText, "ok");
    EXPECT_EQ(terminal.receivedRequest(),
              replaceAll(c.request, "{port}", std::to_string(terminal.port())));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestWireTest,
    ::testing::Values(
        WireCase{"Post", Method::Post, {"pass=60281957", "url=http://10.1.1.5/a b?x=1&y=中"},
                 "device/eventCallBack", "127.0.0.1",
                 "POST /device/eventCallBack HTTP/1.0\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 61\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "Accept-Encoding: identity\r\n"
                 "\r\n"
                 "pass=60281957&url=http://10.1.1.5/a%20b?x%3D1%26y%3D%E4%B8%AD"},
        WireCase{"Put", Method::Put, {"pass=1", "callbackUrl=http://h/p?a=1&b= 中 "},
                 "setRegisterCallbackUrl", "127.0.0.1",
                 "PUT /setRegisterCallbackUrl HTTP/1.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                 "Content-Length: 42\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "Accept: */*\r\n"
                 "Accept-Encoding: identity\r\n"
                 "\r\n"
                 "pass=1&callbackUrl=http://h/p?a=1%26b= 中"},
        WireCase{"EmptyPost", Method::Post, {}, "setDeviceHeartBeat", "127.0.0.1",
                 "POST /setDeviceHeartBeat HTTP/1.0\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 0\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "Accept-Encoding: identity\r\n"
                 "\r\n"},
        WireCase{"EmptyPut", Method::Put, {}, "setRegisterCallbackUrl", "127.0.0.1",
                 "PUT /setRegisterCallbackUrl HTTP/1.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                 "Content-Length: 0\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "Accept: */*\r\n"
                 "Accept-Encoding: identity\r\n"
                 "\r\n"}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

// The loopback address the hosts file gives "localhost", or "" when it gives
// none. Looking the name up when the file does not hold it would ask a name
// server off this machine, so the file is read instead.
std::string localhostInHostsFile() {
#ifdef _WIN32
    return "127.0.0.1";  // Windows answers for localhost itself
#else
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string address, name;
        fields >> address;
        while (fields >> name) {
            boost::system::error_code ec;
            if (name == "localhost" && boost::asio::ip::make_address(address, ec).is_loopback() && !ec) {
                return address;
            }
        }
    }
    return "";
#endif
}

// A host name is looked up and kept as typed in the Host header.
TEST(RequestHostTest, HostNameKeptInHostHeader) {
    const std::string address = localhostInHostsFile();
    if (address.empty()) GTEST_SKIP() << "/etc/hosts gives localhost no loopback address";
    FakeTerminal terminal({FakeTerminal::send("HTTP/1.0 200 OK\r\n\r\nok")}, {.address = address});
    const RequestOutcome outcome =
        sendDeviceRequest(Method::Post, {"a=1"}, "p", "localhost", quickSettings(terminal.port()));
    EXPECT_FALSE(outcome.failed) << outcome.failureMessage;
    EXPECT_NE(terminal.receivedRequest().find("\r\nHost: localhost:" + std::to_string(terminal.port()) +
                                              "\r\n"),
              std::string::npos);
}

// A bare IPv6 literal is bracketed in the Host header.
TEST(RequestHostTest, Ipv6LiteralBracketed) {
    for (const std::string deviceIp : {"::1", "[::1]"}) {
        SCOPED_TRACE(deviceIp);
        std::optional<FakeTerminal> terminal;
        try {
            terminal.emplace(FakeTerminal::Script{FakeTerminal::send("HTTP/1.0 200 OK\r\n\r\nok")},
                             FakeTerminal::Options{.address = "::1"});
        } catch (const std::exception&) {
            GTEST_SKIP() << "no IPv6 loopback on this machine";
        }
        const RequestOutcome outcome =
            sendDeviceRequest(Method::Put, {}, "p", deviceIp, quickSettings(terminal->port()));
        EXPECT_FALSE(outcome.failed) << outcome.failureMessage;
        EXPECT_EQ(outcome.responseText, "ok");
        const std::string request = terminal->receivedRequest();
        EXPECT_NE(request.find("\r\nHost: [::1]:" + std::to_string(terminal->port()) + "\r\n"),
                  std::string::npos)
            << request;
    }
}

// ---------------------------------------------------------------------------
// Reading the answer.

struct AnswerCase {
    const char* name;
    Method method;
    FakeTerminal::Script script;
    bool failed;
    std::string responseText;
    std::string failureMessage;
    AnswerDoubt doubt = AnswerDoubt::None;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, ReadsAnswer) {
    const AnswerCase& c = GetParam();
    FakeTerminal terminal(c.script);
    const RequestOutcome outcome =
        sendDeviceRequest(c.method, {"a=1"}, "path", "127.0.0.1", quickSettings(terminal.port()));
    EXPECT_EQ(outcome.failed, c.failed);
    EXPECT_EQ(outcome.responseText, c.responseText);
    EXPECT_EQ(outcome.failureMessage, c.failureMessage);
    EXPECT_EQ(outcome.answerDoubt, c.doubt);
}

using S = FakeTerminal;
const std::string kUnreadableHeader = "The terminal's answer could not be read: malformed response header.";
const std::string kUnreadableBody = "The terminal's answer could not be read: malformed response body.";

// A chunked body of `total` bytes of "x" in chunks of 4 KiB, without its last chunk.
std::string chunkedXs(std::size_t total) {
    std::string chunks;
    for (std::size_t sent = 0; sent < total; sent += 4096) chunks += "1000\r\n" + std::string(4096, 'x') + "\r\n";
    return chunks;
}
const std::string kReadTimedOut = "Read timed out." + kConnectionFailed;
// The first bytes of a gzip stream: binary, and not valid UTF-8.
const std::string kGzipBytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\xcf\x06\x00", 14);
const std::string kGzipAsText("\x1f\xEF\xBF\xBD\x08\x00\x00\x00\x00\x00\x00\x03\xEF\xBF\xBD\xEF\xBF\xBD\x06\x00",
                              20);

INSTANTIATE_TEST_SUITE_P(
    Statuses, AnswerTest,
    ::testing::Values(
        AnswerCase{"Ok", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n{\"result\":1}")}, false,
                   "{\"result\":1}", ""},
        AnswerCase{"ContinueSkipped", Method::Put,
                   {S::send("HTTP/1.1 100 Continue\r\n\r\n"), S::pause(50ms),
                    S::send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone")},
                   false, "done", ""},
        AnswerCase{"ContinueThenNotFound", Method::Put,
                   {S::send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nbad")},
                   true, "", kPutProtocolFailure + "HTTP/1.1 404 Not Found"},
        // Interim answers of any kind come before the final one.
        AnswerCase{"ProcessingAndEarlyHintsSkipped", Method::Post,
                   {S::send("HTTP/1.1 102 Processing\r\n\r\n"), S::pause(30ms),
                    S::send("HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"
                            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone")},
                   false, "done", ""},
        AnswerCase{"EarlyHintsThenNotFound", Method::Put,
                   {S::send("HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")},
                   true, "", kPutProtocolFailure + "HTTP/1.1 404 Not Found"},
        AnswerCase{"SwitchingProtocolsIsNoAnswer", Method::Post,
                   {S::send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nHTTP/1.1 200 OK\r\n\r\nok")},
                   true, "", kPostProtocolFailure + "HTTP/1.1 101 Switching Protocols"},
        AnswerCase{"CreatedWithLocation", Method::Post,
                   {S::send("HTTP/1.1 201 Created\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok")}, false,
                   "ok", ""},
        AnswerCase{"OkWithLocation", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok")}, true, "",
                   kPostProtocolFailure + "HTTP/1.1 200 OK"},
        AnswerCase{"NoContent", Method::Post, {S::send("HTTP/1.1 204 No Content\r\n\r\n"), S::awaitClientClose()},
                   false, "", ""},
        AnswerCase{"EmptyOk", Method::Put, {S::send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")}, false,
                   "", ""},
        AnswerCase{"RedirectNotFollowed", Method::Post,
                   {S::send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 5\r\n\r\nmoved")},
                   true, "", kPostProtocolFailure + "HTTP/1.1 302 Found"},
        AnswerCase{"NotFoundPost", Method::Post,
                   {S::send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")}, true, "",
                   kPostProtocolFailure + "HTTP/1.1 404 Not Found"},
        AnswerCase{"NotFoundPut", Method::Put,
                   {S::send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")}, true, "",
                   kPutProtocolFailure + "HTTP/1.1 404 Not Found"},
        // The status line is shown as it came, not with the standard reason.
        AnswerCase{"StatusLineAsReceived", Method::Post,
                   {S::send("HTTP/1.0 500 Kaputt\xFF\r\n\r\n")}, true, "",
                   kPostProtocolFailure + "HTTP/1.0 500 Kaputt\xEF\xBF\xBD"},
        AnswerCase{"StatusWithoutReason", Method::Post,
                   {S::send("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok")}, false, "ok", ""},
        AnswerCase{"GarbageFirstLine", Method::Post, {S::send("<html>hello\r\n"), S::awaitClientClose()},
                   true, "", kPostProtocolFailure + "<html>hello"},
        // A peer that never ends its first line is cut off, not buffered forever.
        AnswerCase{"EndlessFirstLine", Method::Post, {S::send(std::string(100000, 'x')), S::awaitClientClose()},
                   true, "", kPostProtocolFailure + std::string(200, 'x')},
        AnswerCase{"GarbageFirstLinePut", Method::Put, {S::send("HTTP/1.1 2000 OK\r\n\r\n")}, true, "",
                   kPutProtocolFailure + "HTTP/1.1 2000 OK"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Bodies, AnswerTest,
    ::testing::Values(
        AnswerCase{"Chunked", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"),
                    S::pause(30ms), S::send("6\r\n world\r\n0\r\n\r\n")},
                   false, "hello world", ""},
        // The last chunk in pieces, as a slow terminal may send it.
        AnswerCase{"LastChunkInPieces", Method::Put,
                   {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"),
                    S::pause(30ms), S::send("\r"), S::pause(30ms), S::send("\n")},
                   false, "ok", ""},
        AnswerCase{"UpToClose", Method::Post,
                   {S::send("HTTP/1.0 200 OK\r\n\r\nfirst "), S::pause(30ms), S::send("second")}, false,
                   "first second", ""},
        // Not asked for: kept as it came, and marked so that it confirms nothing.
        AnswerCase{"GzipNotRead", Method::Put,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 14\r\n\r\n" +
                            kGzipBytes)},
                   false, kGzipAsText, "", AnswerDoubt::Compressed},
        AnswerCase{"IdentityCodingIsPlain", Method::Put,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Encoding: Identity\r\nContent-Length: 2\r\n\r\nok")},
                   false, "ok", ""},
        // "密码错误" in the Chinese code page, as older firmware answers.
        AnswerCase{"GbkAnswerDecoded", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\n\r\n{\"success\":false,\"msg\":\"\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3\"}")},
                   false, "{\"success\":false,\"msg\":\"密码错误\"}", ""},
        AnswerCase{"MalformedUtf8Replaced", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\n\r\n\xD6\xD0 ok \xE4\xB8\xAD")}, false,
                   "\xEF\xBF\xBD\xEF\xBF\xBD ok \xE4\xB8\xAD", ""},
        // A close before the announced length ends the body with what came.
        AnswerCase{"CloseBeforeContentLength", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"success\":true}")}, false,
                   "{\"success\":true}", "", AnswerDoubt::CutShort},
        // An announced length far beyond any memory is no reason to reserve it.
        AnswerCase{"AnnouncedLengthOfHundredsOfTerabytes", Method::Post,
                   {S::send("HTTP/1.1 201 Created\r\nLocation: /x\r\nContent-Length: "
                            "0000000000000000000000000000000000000000467612885206813\r\n\r\nok")},
                   false, "ok", "", AnswerDoubt::CutShort},
        AnswerCase{"CloseBeforeLastChunk", Method::Put,
                   {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n")}, false, "ok",
                   "", AnswerDoubt::CutShort},
        // 64 KiB are kept, and nothing more is waited for.
        AnswerCase{"AnnouncedLongerThanTheLimit", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(70000, 'x')),
                    S::awaitClientClose()},
                   false, std::string(64 * 1024, 'x'), "", AnswerDoubt::TooLong},
        AnswerCase{"EndlessChunkedBody", Method::Put,
                   {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedXs(80 * 1024)),
                    S::awaitClientClose()},
                   false, std::string(64 * 1024, 'x'), "", AnswerDoubt::TooLong},
        // The limit does not cut a character in two.
        AnswerCase{"LimitInsideACharacter", Method::Post,
                   {S::send("HTTP/1.0 200 OK\r\n\r\n" + std::string(64 * 1024 - 1, 'x') + "中x")}, false,
                   std::string(64 * 1024 - 1, 'x'), "", AnswerDoubt::TooLong},
        AnswerCase{"ExactlyTheLimit", Method::Post,
                   {S::send("HTTP/1.0 200 OK\r\n\r\n" + std::string(64 * 1024, 'x'))}, false,
                   std::string(64 * 1024, 'x'), ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// An answer that came but cannot be read is the terminal's fault: the
// message says so, and not that the network failed.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, AnswerTest,
    ::testing::Values(
        AnswerCase{"HeaderLinesEndInBareLineFeed", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 2\n\nok")}, true, "", kUnreadableHeader},
        AnswerCase{"HeaderLongerThan64KiB", Method::Put,
                   {S::send("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(70000, 'a') + "\r\n\r\nok"),
                    S::awaitClientClose()},
                   true, "", "The terminal's answer could not be read: its header is longer than 64 KiB."},
        // Shapes that let one answer be read as two.
        AnswerCase{"LengthAndChunked", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "2\r\nok\r\n0\r\n\r\n")},
                   true, "", kUnreadableHeader},
        AnswerCase{"TwoLengths", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 7\r\n\r\nok")}, true, "",
                   kUnreadableHeader},
        AnswerCase{"BadChunkSize", Method::Put,
                   {S::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n")},
                   true, "", kUnreadableBody}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Interruptions, AnswerTest,
    ::testing::Values(
        AnswerCase{"SilentTerminal", Method::Put, {S::awaitClientClose()}, true, "", kReadTimedOut},
        // The time-out bounds each silence: four pauses well below it add up
        // to more than it, and the answer still counts.
        AnswerCase{"SlowButSteady", Method::Post,
                   {S::pause(130ms), S::send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n"), S::pause(130ms),
                    S::send("ab"), S::pause(130ms), S::send("cd"), S::pause(130ms), S::send("ef")},
                   false, "abcdef", ""},
        AnswerCase{"SilenceInsideHeader", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-"), S::awaitClientClose()}, true, "", kReadTimedOut},
        // Part of the body and then silence: a failure, and the part is dropped.
        AnswerCase{"SilenceInsideBody", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"), S::awaitClientClose()},
                   true, "", kReadTimedOut},
        AnswerCase{"ClosedBeforeStatusLine", Method::Post, {}, true, "",
                   "Connection Closed Gracefully." + kConnectionFailed},
        AnswerCase{"ClosedInsideStatusLine", Method::Put, {S::send("HTTP/1.1 20")}, true, "",
                   "Connection Closed Gracefully." + kConnectionFailed},
        AnswerCase{"ClosedInsideHeader", Method::Post, {S::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n")},
                   true, "", "Connection Closed Gracefully." + kConnectionFailed},
        AnswerCase{"ResetInsideBody", Method::Post,
                   {S::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"), S::pause(30ms), S::reset()},
                   true, "", "Socket Error # 10054\r\nConnection reset by peer." + kConnectionFailed}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Failures before any answer.

TEST(ConnectionFailureTest, EmptyAddressStartsWithLineBreak) {
    const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", "", quickSettings(1));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failureMessage, kConnectionFailed);
    EXPECT_EQ(outcome.responseText, "");
}

TEST(ConnectionFailureTest, InvalidAddressesRejectedBeforeConnecting) {
    FakeTerminal terminal({FakeTerminal::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    const std::string port = std::to_string(terminal.port());
    // Each of these would reach some host and port, just not the one shown.
    for (const std::string& deviceIp : std::vector<std::string>{
             "127.0.0.1:" + port, "127.0.0.1:" + port + "/x", "127.0.0.1/", "127.0.0.1?a", "127.0.0.1#a",
          "user@127.0.0.1", " 127.0.0.1", "127.0.0.1 ", "127.0.0.1\t", "127.0.0.1\n", "127.0.0.1\\x",
          "[127.0.0.1]", "127.0. 0.1", "[::1]:" + port, "[[::1]]", "[::1"}) {
        SCOPED_TRACE(deviceIp);
        for (const Method method : {Method::Post, Method::Put}) {
            const RequestOutcome outcome =
                sendDeviceRequest(method, {"a=1"}, "p", deviceIp, quickSettings(terminal.port()));
            EXPECT_TRUE(outcome.failed);
            EXPECT_EQ(outcome.failureMessage, "Invalid device address." + kConnectionFailed);
            EXPECT_EQ(outcome.responseText, "");
        }
    }
    EXPECT_FALSE(terminal.wasContacted());
}

TEST(ConnectionFailureTest, RefusedConnection) {
    const RequestOutcome outcome = sendDeviceRequest(Method::Put, {"a=1"}, "p", "127.0.0.1",
                                                     quickSettings(testsupport::unusedLoopbackPort()));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failureMessage, "Socket Error # 10061\r\nConnection refused." + kConnectionFailed);
    EXPECT_EQ(outcome.responseText, "");
}

// A name that cannot exist: ".invalid" is reserved, and a label longer than
// 63 characters cannot be put in a DNS query, so the system's resolver gives
// up locally instead of asking a name server (a plain "x.invalid" would be
// sent to whatever server the machine is configured with).
TEST(ConnectionFailureTest, UnresolvableName) {
    const std::string name = "no-such-terminal-" + std::string(64, 'x') + ".invalid";
    const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", name, quickSettings(8090));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failureMessage, "Socket Error # 11001\r\nHost not found." + kConnectionFailed);
    EXPECT_EQ(outcome.responseText, "");
}

// What kind of failure each outcome is: a batch run stops sending to a
// terminal after a connection failure or a read time-out, and only then.
TEST(FailureKindTest, KindOfEachOutcome) {
    struct Case {
        const char* name;
        FakeTerminal::Script script;  // empty: nothing listens
        std::string deviceIp;
        Method method;
        FailureKind kind;
    };
    const std::vector<Case> cases{
        {"Ok", {S::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}, "127.0.0.1", Method::Post,
         FailureKind::None},
        {"EmptyAnswer", {S::send("HTTP/1.1 204 No Content\r\n\r\n")}, "127.0.0.1", Method::Post,
         FailureKind::None},
        {"FailureStatus", {S::send("HTTP/1.1 404 Not Found\r\n\r\n")}, "127.0.0.1", Method::Put,
         FailureKind::Other},
        {"ClosedBeforeStatusLine", {S::pause(1ms)}, "127.0.0.1", Method::Post, FailureKind::Other},
        {"Reset", {S::reset()}, "127.0.0.1", Method::Post, FailureKind::Other},
        {"Silent", {S::awaitClientClose()}, "127.0.0.1", Method::Put, FailureKind::ReadTimeout},
        {"SilentInsideBody",
         {S::send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\npart"), S::awaitClientClose()},
         "127.0.0.1", Method::Post, FailureKind::ReadTimeout},
        {"Refused", {}, "127.0.0.1", Method::Post, FailureKind::Connection},
        {"MalformedHeader", {S::send("HTTP/1.1 200 OK\r\nBad Header\r\n\r\n")}, "127.0.0.1", Method::Post,
         FailureKind::UnreadableAnswer},
        {"EmptyAddress", {}, "", Method::Post, FailureKind::Connection},
        {"InvalidAddress", {}, "127.0.0.1/x", Method::Put, FailureKind::Connection},
        {"NameNotFound", {}, "no-such-terminal-" + std::string(64, 'x') + ".invalid", Method::Post,
         FailureKind::Connection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FakeTerminal> terminal;
        if (!c.script.empty()) terminal.emplace(c.script);
        const std::uint16_t port = terminal ? terminal->port() : testsupport::unusedLoopbackPort();
        const RequestOutcome outcome =
            sendDeviceRequest(c.method, {"a=1"}, "p", c.deviceIp, quickSettings(port));
        EXPECT_EQ(outcome.failureKind, c.kind);
        EXPECT_EQ(outcome.failed, c.kind != FailureKind::None);
    }
}

// ---------------------------------------------------------------------------
// The address as connected to and named: always its canonical form.

// Read as octal, as the system's resolver does, 127.0.0.010 would be
// 127.0.0.8: a decoy listens there on the same port.
TEST(RequestAddressTest, LeadingZerosReachTheDecimalAddress) {
    for (const std::string deviceIp : {"127.0.0.010", "１２７。０。０。０１０"}) {
        SCOPED_TRACE(deviceIp);
        FakeTerminal terminal({S::send("HTTP/1.0 200 OK\r\n\r\nok")}, {.address = "127.0.0.10"});
        std::optional<FakeTerminal> decoy;
        try {
            decoy.emplace(FakeTerminal::Script{S::send("HTTP/1.0 200 OK\r\n\r\nwrong")},
                          FakeTerminal::Options{.address = "127.0.0.8", .port = terminal.port()});
        } catch (const std::exception&) {
            // The port is taken there; the Host header still shows the address used.
        }
        const RequestOutcome outcome =
            sendDeviceRequest(Method::Post, {"a=1"}, "p", deviceIp, quickSettings(terminal.port()));
        EXPECT_FALSE(outcome.failed) << outcome.failureMessage;
        EXPECT_EQ(outcome.responseText, "ok");
        const std::string request = terminal.receivedRequest();
        EXPECT_NE(request.find("\r\nHost: 127.0.0.10:" + std::to_string(terminal.port()) + "\r\n"),
                  std::string::npos)
            << request;
        if (decoy) {
            EXPECT_FALSE(decoy->wasContacted());
        }
    }
}

// Each of these is an address to the system's resolver ("127.1" is
// 127.0.0.1), just not one the operator can have meant.
TEST(RequestAddressTest, InvalidIpAddressesNeverLookedUp) {
    FakeTerminal terminal({S::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    for (const std::string deviceIp :
         {"127.0.0.300", "127.1", "2130706433", "127.0.0.1.1", "127。0。0。300", "0x7f.0.0.1", "127.0.0.0x1"}) {
        SCOPED_TRACE(deviceIp);
        const RequestOutcome outcome =
            sendDeviceRequest(Method::Put, {"a=1"}, "p", deviceIp, quickSettings(terminal.port()));
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.failureKind, FailureKind::Connection);
        EXPECT_EQ(outcome.failureMessage, "invalid IP address." + kConnectionFailed);
    }
    EXPECT_FALSE(terminal.wasContacted());
}

// ---------------------------------------------------------------------------
// The lookup limit and the overall deadline of batch runs.

const std::string kDeadlineMessage = "no complete answer within the deadline";

// Silences alone would never end these requests: the read time-out is long.
RequestSettings deadlineSettings(std::uint16_t port, std::chrono::milliseconds left) {
    RequestSettings settings = quickSettings(port);
    settings.readTimeout = 30s;
    settings.deadline = std::chrono::steady_clock::now() + left;
    return settings;
}

// Without the deadline this answer ends well after four seconds, as a success.
TEST(DeadlineTest, TricklingTerminalIsAbandonedAtTheDeadline) {
    FakeTerminal::Script script{S::send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")};
    for (int i = 0; i < 40; ++i) {
        script.push_back(S::pause(100ms));
        script.push_back(S::send("x"));
    }
    FakeTerminal terminal(script);
    const auto start = std::chrono::steady_clock::now();
    const RequestOutcome outcome =
        sendDeviceRequest(Method::Post, {"a=1"}, "p", "127.0.0.1", deadlineSettings(terminal.port(), 1s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failureKind, FailureKind::Deadline);
    EXPECT_EQ(outcome.failureMessage, kDeadlineMessage);
    EXPECT_EQ(outcome.responseText, "");
    EXPECT_GE(elapsed, 950ms);
    EXPECT_LT(elapsed, 1500ms);
}

// A request a person waits for: a terminal that sends its header a byte at
// a time never falls silent for the read time-out, yet ends at the deadline,
// which its message names.
TEST(DeadlineTest, OverallDeadlineEndsATricklingHeader) {
    const RequestSettings defaults = RequestSettings::withOverallDeadline(Method::Post);
    EXPECT_EQ(defaults.readTimeout, 30000ms);
    EXPECT_EQ(defaults.lookupTimeout, kLookupTimeout);
    ASSERT_TRUE(defaults.deadline);
    EXPECT_GT(*defaults.deadline, std::chrono::steady_clock::now() + 59s);

    FakeTerminal::Script script;
    for (const char c : std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) {
        script.push_back(S::send(std::string(1, c)));
        script.push_back(S::pause(100ms));
    }
    FakeTerminal terminal(script);
    RequestSettings settings = RequestSettings::withOverallDeadline(Method::Put, 1s);
    settings.port = terminal.port();
    const auto start = std::chrono::steady_clock::now();
    const RequestOutcome outcome = sendDeviceRequest(Method::Put, {"a=1"}, "p", "127.0.0.1", settings);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.failureKind, FailureKind::Deadline);
    EXPECT_EQ(outcome.failureMessage, "no complete answer within 1 s");
    EXPECT_GE(elapsed, 950ms);
    EXPECT_LT(elapsed, 1500ms);
}

TEST(DeadlineTest, SilentTerminalIsAbandonedAtTheDeadline) {
    FakeTerminal terminal({S::send("HTTP/1.1 200 OK\r\n"), S::awaitClientClose()});
    const auto start = std::chrono::steady_clock::now();
    const RequestOutcome outcome =
        sendDeviceRequest(Method::Put, {"a=1"}, "p", "127.0.0.1", deadlineSettings(terminal.port(), 500ms));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.failureKind, FailureKind::Deadline);
    EXPECT_EQ(outcome.failureMessage, kDeadlineMessage);
    EXPECT_LT(elapsed, 1s);
}

// The silence time-out still ends a request first when it comes first.
TEST(DeadlineTest, ShorterSilenceStillEndsAsReadTimeOut) {
    FakeTerminal terminal({S::awaitClientClose()});
    RequestSettings settings = deadlineSettings(terminal.port(), 5s);
    settings.readTimeout = 200ms;
    const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", "127.0.0.1", settings);
    EXPECT_EQ(outcome.failureKind, FailureKind::ReadTimeout);
    EXPECT_EQ(outcome.failureMessage, kReadTimedOut);
}

TEST(DeadlineTest, AnswerWithinTheDeadlineCounts) {
    FakeTerminal terminal({S::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"), S::pause(50ms),
                           S::send("ok")});
    const RequestOutcome outcome =
        sendDeviceRequest(Method::Post, {"a=1"}, "p", "127.0.0.1", deadlineSettings(terminal.port(), 1s));
    EXPECT_FALSE(outcome.failed) << outcome.failureMessage;
    EXPECT_EQ(outcome.responseText, "ok");
}

TEST(DeadlineTest, PassedDeadlineSendsNothing) {
    FakeTerminal terminal({S::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    RequestSettings settings = quickSettings(terminal.port());
    settings.deadline = std::chrono::steady_clock::now() - 1ms;
    const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", "127.0.0.1", settings);
    EXPECT_EQ(outcome.failureKind, FailureKind::Deadline);
    EXPECT_FALSE(terminal.wasContacted());
}

TEST(LookupLimitTest, NameStillLookedUpWithinTheLimit) {
    const std::string address = localhostInHostsFile();
    if (address.empty()) GTEST_SKIP() << "/etc/hosts gives localhost no loopback address";
    FakeTerminal terminal({S::send("HTTP/1.0 200 OK\r\n\r\nok")}, {.address = address});
    RequestSettings settings = deadlineSettings(terminal.port(), 2s);
    settings.lookupTimeout = 1s;
    const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", "localhost", settings);
    EXPECT_FALSE(outcome.failed) << outcome.failureMessage;
    EXPECT_EQ(outcome.responseText, "ok");
}

// A lookup the limit cuts off is left running on its own: the caller goes
// on at once, and the lookup ending later touches nothing of the call (run
// under AddressSanitizer, this shows it). Whether the lookup or the limit
// ends first, the name is not found.
TEST(LookupLimitTest, CallerIsNotHeldByTheLookup) {
    const std::string name = "no-such-terminal-" + std::string(64, 'x') + ".invalid";
    for (const auto limit : {0ms, 1ms, 1000ms}) {
        for (int i = 0; i < 10; ++i) {
            RequestSettings settings = quickSettings(8090);
            settings.lookupTimeout = limit;
            const auto start = std::chrono::steady_clock::now();
            const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", name, settings);
            EXPECT_LT(std::chrono::steady_clock::now() - start, limit + 500ms);
            EXPECT_EQ(outcome.failureKind, FailureKind::Connection);
            EXPECT_EQ(outcome.failureMessage, "Socket Error # 11001\r\nHost not found." + kConnectionFailed);
        }
    }
}

// A loopback listener whose accept queue is full: the system drops further
// connection requests, so a connect to it hangs like one to a switched-off
// terminal. Plain Asio, so the same listener serves the Windows build.
class FullBacklog {
public:
    FullBacklog() : listener_(context_) {
        namespace net = boost::asio;
        boost::system::error_code ec;
        listener_.open(net::ip::tcp::v4(), ec);
        if (!ec) listener_.bind({net::ip::address_v4::loopback(), 0}, ec);
        if (!ec) listener_.listen(0, ec);
        if (ec) return;
        const net::ip::tcp::endpoint address = listener_.local_endpoint();
        // Connect until one connection stays pending; the queue is full then.
        for (int i = 0; i < 16; ++i) {
            auto& filler = fillers_.emplace_back(context_);
            bool connected = false;
            filler.async_connect(address, [&connected](boost::system::error_code) { connected = true; });
            context_.restart();
            context_.run_for(200ms);
            if (!connected) {
                full_ = true;
                return;
            }
        }
    }
    bool full() const { return full_; }
    std::uint16_t port() const { return listener_.local_endpoint().port(); }

private:
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor listener_;
    std::deque<boost::asio::ip::tcp::socket> fillers_;
    bool full_ = false;
};

TEST(ConnectionFailureTest, ConnectTimedOut) {
    FullBacklog backlog;
    if (!backlog.full()) GTEST_SKIP() << "the loopback listener's queue could not be filled here";
    RequestSettings settings = quickSettings(backlog.port());
    settings.connectTimeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", "127.0.0.1", settings);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failureMessage, "Connect timed out." + kConnectionFailed);
    EXPECT_EQ(outcome.failureKind, FailureKind::Connection);
    EXPECT_EQ(outcome.responseText, "");
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 3s);
}

TEST(DeadlineTest, ConnectEndsAtTheDeadline) {
    FullBacklog backlog;
    if (!backlog.full()) GTEST_SKIP() << "the loopback listener's queue could not be filled here";
    RequestSettings settings = deadlineSettings(backlog.port(), 300ms);
    settings.connectTimeout = 2000ms;
    const auto start = std::chrono::steady_clock::now();
    const RequestOutcome outcome = sendDeviceRequest(Method::Post, {"a=1"}, "p", "127.0.0.1", settings);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.failureKind, FailureKind::Deadline);
    EXPECT_EQ(outcome.failureMessage, kDeadlineMessage);
    EXPECT_LT(elapsed, 1s);
}

}  // namespace
}  // namespace device
