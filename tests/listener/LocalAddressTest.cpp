// Callback URLs and whether they point at this computer.

#include "listener/LocalAddress.h"

#include "testsupport/Wine.h"

#include <gtest/gtest.h>

namespace listener {
namespace {

// What a URL leaves out is filled in: port 80 and the target "/". A query straight after the port
// gets a slash before it, so "?q" becomes "/?q". The scheme matches in any case, the brackets
// around an IPv6 host are taken off, and user name and password are dropped.
TEST(ParseHttpUrlTest, SplitsHostPortAndTarget) {
    struct Case {
        const char* url;
        const char* host;
        std::uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"http://192.168.1.10:8888/HeartBeat", "192.168.1.10", 8888, "/HeartBeat"},
        {"HTTP://10.0.0.5/cb?x=1", "10.0.0.5", 80, "/cb?x=1"},
        {"http://server", "server", 80, "/"},
        {"http://[::1]:9000/h", "::1", 9000, "/h"},
        {"http://[fe80::1]", "fe80::1", 80, "/"},
        {"http://user:pw@127.0.0.1:81/p", "127.0.0.1", 81, "/p"},
        {"http://127.0.0.1:8888?q", "127.0.0.1", 8888, "/?q"},
    };
    for (const Case& c : cases) {
        const auto url = parseHttpUrl(c.url);
        // Stops the test here on an empty result, which the next lines would otherwise
        // dereference.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
        EXPECT_EQ(url->target, c.target) << c.url;
    }
    // A bad part rejects the whole URL instead of falling back to a default: port 0, 65536 and
    // "8a" do not become 80, and an address without a scheme is not taken for http.
    for (const char* bad : {"", "https://1.2.3.4/x", "ftp://h/", "http://", "http://:80/", "http://h:0/",
                            "http://h:65536/", "http://h:8a/", "http://[::1/", "http://[::1]x/", "192.168.1.10:8888"}) {
        EXPECT_FALSE(parseHttpUrl(bad)) << bad;
    }
}

TEST(CheckLocalHostTest, OnlyThisComputersAddressesCount) {
    for (const char* local : {"127.0.0.1", "127.0.0.77"}) {
        const LocalHostCheck check = checkLocalHost(local);
        EXPECT_TRUE(check.local) << local << ": " << check.errorText;
        EXPECT_EQ(check.address, local);
    }
    // The skip leaves the test at this point, so the loopback half above still runs under Wine.
    if (testsupport::runningUnderWine())
        GTEST_SKIP() << "Wine binds a socket to an address this computer does not have (it falls back "
                        "to the wildcard address), so foreign addresses cannot be told apart here";
    // Documentation ranges: never assigned to a real computer. Binding to
    // them fails locally; nothing is sent.
    for (const char* foreign : {"192.0.2.1", "203.0.113.9", "0.0.0.0", "224.0.0.1"}) {
        const LocalHostCheck check = checkLocalHost(foreign);
        EXPECT_FALSE(check.local) << foreign;
        EXPECT_EQ(check.errorText, std::string("the host ") + foreign + " is not an address of this computer");
    }
}

}  // namespace
}  // namespace listener
