// What a host's answer to "GET /" is recorded as: the status, the Server
// header, the page title or the JSON object's names, cleaned for one line;
// anything that is no HTTP answer is "open".

#include "discovery/HostAnswer.h"

#include <gtest/gtest.h>

namespace discovery {
namespace {

std::string withLength(const std::string& head, const std::string& body)
{
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HostAnswerTest, DescribesWhatCameBack)
{
    const std::string longTitle(200, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        const char* described;
    };
    const Case cases[] = {
        {"status and server", "HTTP/1.1 404 Not Found\r\nServer: lighttpd\r\nContent-Length: 0\r\n\r\n",
         "HTTP 404, Server: lighttpd"},
        {"html title",
         withLength("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n",
                    "<html><head><TITLE lang=\"zh\">\n  Face &amp; Door\t\xE9\x97\xA8\xE7\xA6\x81 </TITLE></head>"),
         "HTTP 200, title: Face & Door \xE9\x97\xA8\xE7\xA6\x81"},
        {"json keys", withLength("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                 "{\"success\":false,\"data\":{\"inner\":1},\"list\":[{\"deep\":2}],\"msg\":\"x\"}"),
         "HTTP 200, JSON: success, data, list, msg"},
        {"json without its type", withLength("HTTP/1.1 401 Unauthorized\r\n", " {\"code\":401}"),
         "HTTP 401, JSON: code"},
        {"json cut off by the read limit", "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n{\"a\":1,\"b\":\"abc",
         "HTTP 200, JSON: a, b"},
        {"chunked json", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n{\"ok\":\r\n5\r\ntrue}\r\n0\r\n\r\n",
         "HTTP 200, JSON: ok"},
        {"body until close", "HTTP/1.0 200 OK\r\n\r\n<title>Gate</title>", "HTTP 200, title: Gate"},
        {"title cut off", "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n<title>Gate 3 Ent", "HTTP 200, title: Gate 3 Ent"},
        {"long title", withLength("HTTP/1.1 200 OK\r\n", "<title>" + longTitle + "</title>"),
         "HTTP 200, title: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
        {"bad utf-8", "HTTP/1.1 200 OK\r\nServer: evil\xFF\r\nContent-Length: 0\r\n\r\n",
         "HTTP 200, Server: evil\xEF\xBF\xBD"},
        {"controls", withLength("HTTP/1.1 200 OK\r\n", "<title>a\x1b[2J\r\nb</title>"), "HTTP 200, title: a [2J b"},
        {"malformed header keeps the status", "HTTP/1.1 503 Busy\r\nthis is no header\r\n\r\n", "HTTP 503"},
        {"status line alone", "HTTP/1.1 200 OK\r\nServ", "HTTP 200"},
        {"json array has no keys", withLength("HTTP/1.1 200 OK\r\n", "[{\"a\":1}]"), "HTTP 200"},
        {"ssh banner", "SSH-2.0-OpenSSH_9.2\r\n", "open, no HTTP answer"},
        {"nothing", "", "open, no HTTP answer"},
        {"http-like garbage", "HTTP/1.1 2x0 OK\r\n\r\n", "open, no HTTP answer"},
        {"binary", std::string("\x16\x03\x01\x00\x05hello", 10), "open, no HTTP answer"},
    };
    for (const Case& c : cases) {
        const HostAnswer answer = readHostAnswer(c.bytes);
        EXPECT_EQ(describeAnswer(answer), c.described) << c.name;
    }
}

// The site window's scan shows the same in Chinese, the protocol's own words kept.
TEST(HostAnswerTest, DescribedInChineseForTheSiteWindow)
{
    const struct {
        std::string bytes;
        std::string described;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\nServer: lighttpd\r\nContent-Length: 0\r\n\r\n", "HTTP 404，服务器：lighttpd"},
        {withLength("HTTP/1.1 200 OK\r\n", "<title>Login</title>"), "HTTP 200，标题：Login"},
        {withLength("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", "{\"success\":true,\"data\":1}"),
         "HTTP 200，JSON：success, data"},
        {"SSH-2.0-OpenSSH_9.2\r\n", "端口开放，没有 HTTP 回答"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeAnswer(readHostAnswer(c.bytes), Wording::Chinese), c.described);
}

TEST(HostAnswerTest, KeepsTheStatusLineAndManyKeysShortly)
{
    std::string body = "{";
    for (int i = 0; i < 20; ++i) body += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    body += "}";
    const HostAnswer answer = readHostAnswer(withLength("HTTP/1.1 200 OK\r\n", body));
    EXPECT_EQ(answer.kind, AnswerKind::Http);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(describeAnswer(answer), "HTTP 200, JSON: k0, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, ...");
}

}  // namespace
}  // namespace discovery
