#pragma once
// Where a callback URL points, and whether that is this computer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace listener {

struct HttpUrl {
    std::string host;  // without the brackets of an IPv6 literal
    std::uint16_t port = 80;
    std::string target;  // "/" when the URL has no path
};

// Splits "http://HOST[:PORT][/PATH]" (user info allowed and ignored, scheme
// case-insensitive); nullopt for anything else, https included.
std::optional<HttpUrl> parseHttpUrl(std::string_view url);

struct LocalHostCheck {
    bool local = false;
    std::string address;    // the local address the host stands for
    std::string errorText;  // why not, naming the host
};

// Whether `host` names one of this computer's addresses: it is (or resolves
// to) an address that a socket here can bind to. The unspecified address
// and multicast addresses do not count.
LocalHostCheck checkLocalHost(const std::string& host);

}  // namespace listener
