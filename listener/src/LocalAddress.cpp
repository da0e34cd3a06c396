/*
 * Splits an http URL into host, port and target, and finds out whether a host stands for this
 * computer. The URL step works on text alone, with no lookup, and gives nullopt for what it cannot
 * take. The host step gathers candidate addresses, from a literal or else from the resolver, and
 * takes the first one the system accepts in a trial bind.
 */
#include "listener/LocalAddress.h"

#include "AddressText.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cctype>
#include <charconv>
#include <vector>

namespace listener {

namespace net = boost::asio;
using boost::system::error_code;

std::optional<HttpUrl> parseHttpUrl(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.size() < kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
    }
    std::string_view rest = url.substr(kScheme.size());
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    HttpUrl result;
    result.target = authorityEnd == std::string_view::npos ? "/" : std::string(rest.substr(authorityEnd));
    if (result.target.front() != '/') result.target.insert(result.target.begin(), '/');

    // User information goes first, since it may hold a colon of its own: "a:b@host:80" must become
    // "host:80" before the port is looked for.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view portText;
    // Brackets enclose an IPv6 literal, whose colons would otherwise be taken for the port
    // separator: "[::1]:8080" gives the host "::1" and the port text "8080".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        result.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        result.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (result.host.empty()) return std::nullopt;
    if (!portText.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // from_chars stops at the first non-digit without an error, so the end check is what
        // rejects "80a". A number too big for unsigned sets ec, and 65536 fails the range test.
        if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) {
            return std::nullopt;
        }
        result.port = static_cast<std::uint16_t>(value);
    }
    return result;
}

LocalHostCheck checkLocalHost(const std::string& host) {
    net::io_context context;
    std::vector<net::ip::address> candidates;
    error_code ec;
    const net::ip::address literal = net::ip::make_address(host, ec);
    if (!ec) {
        candidates.push_back(literal);
    } else {
        net::ip::tcp::resolver resolver(context);
        const auto results = resolver.resolve(host, "", ec);
        if (ec) return {false, {}, "cannot resolve the host " + host + ": " + ec.message()};
        for (const auto& entry : results) candidates.push_back(entry.endpoint().address());
    }

    for (const net::ip::address& address : candidates) {
        // The unspecified address would bind without naming this computer, so it proves nothing.
        if (address.is_unspecified() || address.is_multicast()) continue;
        // Binding succeeds only for an address that belongs to this computer.
        net::ip::udp::socket probe(context);
        // Port 0 lets the system pick a free port, so a port already in use cannot make a local
        // address fail.
        const net::ip::udp::endpoint endpoint(address, 0);
        probe.open(endpoint.protocol(), ec);
        if (ec) continue;
        probe.bind(endpoint, ec);
        if (!ec) return {true, addressText(address), {}};
    }
    return {false, {}, "the host " + host + " is not an address of this computer"};
}

}  // namespace listener
