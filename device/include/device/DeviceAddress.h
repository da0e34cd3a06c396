#pragma once
// The one reading of a terminal's address, for the window's IP field, the
// command line, the terminal list and the callback receiver's table.
//
// Text made only of digits and dots is an IPv4 address in exactly four
// decimal parts 0-255, leading zeros included ("021" is 21, not the octal 17
// the system's resolver would make of it); any other such text is refused and
// never looked up. Full-width digits and the dots an input method types
// ("。", "．", "｡") count as their ASCII forms. An IPv6 literal may stand bare
// or in brackets. Anything else is a host name, which must not hold a port, a
// path, a query, user information, blanks or control characters.

#include <optional>
#include <string>
#include <string_view>

namespace device {

enum class AddressKind { Ipv4, Ipv6, HostName };

struct DeviceAddress {
    AddressKind kind = AddressKind::HostName;
    // "192.168.1.21"; an IPv6 address without brackets (with its zone, if
    // any); a host name as written. IPv4-mapped IPv6 addresses are IPv4.
    std::string canonical;

    // As the URL and the Host header name it: IPv6 in brackets.
    std::string urlHost() const;
};

enum class AddressProblem {
    None,
    Empty,
    InvalidIp,    // digits and dots that are no IPv4 address
    InvalidHost,  // a port, a path, a blank or the like in a host name
};

// "invalid IP address": the text every front end shows for InvalidIp.
inline constexpr const char* kInvalidIpAddress = "invalid IP address";

struct DeviceAddressReading {
    std::optional<DeviceAddress> address;  // set exactly when problem is None
    AddressProblem problem = AddressProblem::None;
};

// Reads the text exactly as given: blanks around it are not taken off.
DeviceAddressReading readDeviceAddress(std::string_view text);

}  // namespace device
