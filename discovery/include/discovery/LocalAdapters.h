#pragma once
// This computer's IPv4 addresses as its network adapters list them
// (getifaddrs on POSIX, GetAdaptersAddresses on Windows), and the subnets a
// scan covers when it is given no range.

#include "discovery/AddressRanges.h"
#include "discovery/Ipv4.h"

#include <string>
#include <vector>

namespace discovery {

struct LocalAdapter {
    std::string name;  // UTF-8: "eth0", "以太网"
    Ipv4 address = 0;
    int prefixLength = 32;
    bool up = false;
    bool loopback = false;
};

// Every IPv4 address of every adapter, up or not; empty when they cannot be listed.
std::vector<LocalAdapter> localAdapters();

// The addresses alone, for PlanRules::leftOut.
std::vector<Ipv4> adapterAddresses(const std::vector<LocalAdapter>& adapters);

// Largest part of an adapter's subnet that a scan without ranges covers:
// a /16 office network would otherwise be 65,534 addresses.
inline constexpr int kWidestAdapterPrefix = 22;

// The subnet of each adapter that is up and not loopback, capped at the /22
// around the adapter's address, without the subnet's network and broadcast
// addresses; one range per subnet. Labelled "10.99.0.0/24 (eth0)", or
// "10.99.4.0/22 of 10.99.0.0/16 (eth0)" when capped.
std::vector<AddressRange> adapterRanges(const std::vector<LocalAdapter>& adapters);

}  // namespace discovery
