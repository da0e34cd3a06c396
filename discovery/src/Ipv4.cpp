#include "discovery/Ipv4.h"

#include <array>

namespace discovery {

namespace {

struct Network {
    Ipv4 base;
    int prefixLength;
};

constexpr std::array<Network, 5> kPrivateNetworks{{
    {0x0A000000, 8},   // 10/8
    {0xAC100000, 12},  // 172.16/12
    {0xC0A80000, 16},  // 192.168/16
    {0xA9FE0000, 16},  // 169.254/16
    {0x7F000000, 8},   // 127/8
}};

}  // namespace

const char* const kPrivateNetworksText = "10/8, 172.16/12, 192.168/16, 169.254/16 and 127/8";

std::string ipv4Text(Ipv4 address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Ipv4 prefixMask(int prefixLength)
{
    if (prefixLength <= 0) return 0;
    if (prefixLength >= 32) return 0xFFFFFFFF;
    return ~Ipv4{0} << (32 - prefixLength);
}

bool isPrivateAddress(Ipv4 address)
{
    return isPrivateRange(address, address);
}

bool isPrivateRange(Ipv4 first, Ipv4 last)
{
    for (const Network& network : kPrivateNetworks) {
        const Ipv4 mask = prefixMask(network.prefixLength);
        if ((first & mask) == network.base && (last & mask) == network.base) return true;
    }
    return false;
}

}  // namespace discovery
