#pragma once
// An IPv4 address written as its four numbers, for the discovery tests.

#include "discovery/Ipv4.h"

namespace discovery {

inline Ipv4 ip(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

}  // namespace discovery
