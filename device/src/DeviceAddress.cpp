#include "device/DeviceAddress.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

#include <algorithm>
#include <array>
#include <cstddef>

namespace device {

namespace {

// The text with full-width digits and the dots of Chinese input methods in
// their ASCII forms, or nothing when it holds anything but digits and dots.
std::optional<std::string> asciiDigitsAndDots(std::string_view text) {
    struct Wide {
        std::string_view utf8;
        char ascii;
    };
    static constexpr std::array<Wide, 3> kDots{{
        {"\xE3\x80\x82", '.'},  // 。 ideographic full stop
        {"\xEF\xBC\x8E", '.'},  // ． full-width full stop
        {"\xEF\xBD\xA1", '.'},  // ｡ half-width ideographic full stop
    }};
    std::string ascii;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || c == '.') {
            ascii += c;
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        // ０ to ９: U+FF10 to U+FF19, EF BC 90 to EF BC 99.
        if (rest.size() >= 3 && rest.substr(0, 2) == "\xEF\xBC" && static_cast<unsigned char>(rest[2]) >= 0x90 &&
            static_cast<unsigned char>(rest[2]) <= 0x99) {
            ascii += static_cast<char>('0' + (static_cast<unsigned char>(rest[2]) - 0x90));
            i += 3;
            continue;
        }
        bool matched = false;
        for (const Wide& dot : kDots) {
            if (rest.substr(0, dot.utf8.size()) == dot.utf8) {
                ascii += dot.ascii;
                i += dot.utf8.size();
                matched = true;
                break;
            }
        }
        if (!matched) return std::nullopt;
    }
    return ascii;
}

// Four decimal parts 0-255; leading zeros change nothing.
std::optional<std::string> decimalIpv4(std::string_view text) {
    std::string canonical;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || ++parts > 4) return std::nullopt;
        unsigned value = 0;
        for (const char c : part) {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255) return std::nullopt;
        }
        if (!canonical.empty()) canonical += '.';
        canonical += std::to_string(value);
        if (end == text.size()) break;
        start = end + 1;
    }
    if (parts != 4) return std::nullopt;
    return canonical;
}

bool isHexDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A name whose last label is a number ("10.0.0.0x1", "host.7") is read by
// system resolvers as an IPv4 address in C notation; it is refused as one.
bool endsInNumber(std::string_view text) {
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    const std::size_t dot = text.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return last.size() > 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') && isHexDigits(last.substr(2));
}

// Windows' address parser also takes "[addr]:port" for an IPv6 address; here
// only the bare form and the form in brackets count, on every system.
std::optional<DeviceAddress> ipv6Literal(std::string_view text) {
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    const std::string_view address = text.substr(0, text.find('%'));
    if (address.empty() || address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
        return std::nullopt;
    }
    boost::system::error_code ec;
    const boost::asio::ip::address_v6 parsed = boost::asio::ip::make_address_v6(std::string(text), ec);
    if (ec) return std::nullopt;
    if (parsed.is_v4_mapped()) {
        return DeviceAddress{AddressKind::Ipv4,
                             boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, parsed).to_string()};
    }
    // A zone is kept as written: the system may not know its name.
    if (address.size() != text.size()) return DeviceAddress{AddressKind::Ipv6, std::string(text)};
    return DeviceAddress{AddressKind::Ipv6, parsed.to_string()};
}

// A host name must name a host and nothing else: a port, a path, a query, a
// fragment or user information in it would send the request somewhere other
// than where the operator believes it goes.
bool isPlainHostName(std::string_view text) {
    static constexpr std::string_view kDelimiters = ":/?#@[]\\";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || kDelimiters.find(ch) != std::string_view::npos) return false;
    }
    return true;
}

DeviceAddressReading problem(AddressProblem kind) { return DeviceAddressReading{std::nullopt, kind}; }

}  // namespace

std::string DeviceAddress::urlHost() const { return kind == AddressKind::Ipv6 ? "[" + canonical + "]" : canonical; }

DeviceAddressReading readDeviceAddress(std::string_view text) {
    if (text.empty()) return problem(AddressProblem::Empty);
    if (const std::optional<std::string> ascii = asciiDigitsAndDots(text)) {
        const std::optional<std::string> canonical = decimalIpv4(*ascii);
        if (!canonical) return problem(AddressProblem::InvalidIp);
        return DeviceAddressReading{DeviceAddress{AddressKind::Ipv4, *canonical}, AddressProblem::None};
    }
    if (std::optional<DeviceAddress> ipv6 = ipv6Literal(text)) {
        return DeviceAddressReading{std::move(ipv6), AddressProblem::None};
    }
    if (!isPlainHostName(text)) return problem(AddressProblem::InvalidHost);
    if (endsInNumber(text)) return problem(AddressProblem::InvalidIp);
    return DeviceAddressReading{DeviceAddress{AddressKind::HostName, std::string(text)}, AddressProblem::None};
}

}  // namespace device
