#pragma once
// Addresses as the receiver shows and compares them.

#include <boost/asio/ip/address.hpp>

#include <string>

namespace listener {

// IPv4-mapped IPv6 addresses (a dual-stack socket's IPv4 callers) in their
// IPv4 form; every other address as Asio writes it.
inline std::string addressText(const boost::asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

}  // namespace listener
