#pragma once
// IPv4 addresses as the numbers a scan counts through, and the networks a
// scan may touch without being told it may go public.

#include <cstdint>
#include <string>

namespace discovery {

// An IPv4 address in host byte order: 192.168.1.21 is 0xC0A80115.
using Ipv4 = std::uint32_t;

// "192.168.1.21".
std::string ipv4Text(Ipv4 address);

// The mask of a prefix length 0 to 32: /24 is 0xFFFFFF00.
Ipv4 prefixMask(int prefixLength);

// 10/8, 172.16/12, 192.168/16 (private), 169.254/16 (link-local) and 127/8
// (loopback): the networks a site's terminals live on.
bool isPrivateAddress(Ipv4 address);

// True when every address from first to last lies in one of those networks.
bool isPrivateRange(Ipv4 first, Ipv4 last);

// "10/8, 172.16/12, 192.168/16, 169.254/16 and 127/8", for messages.
extern const char* const kPrivateNetworksText;

}  // namespace discovery
