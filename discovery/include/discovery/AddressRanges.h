#pragma once
// The addresses one scan covers, read from the ranges an installer types:
//
//   192.168.1.0/24               a CIDR block, /16 to /32; its network and
//                                broadcast addresses are left out (/31 and
//                                /32 have none)
//   192.168.1.20-60              the last part runs from 20 to 60
//   192.168.1.20-192.168.2.10    from one address to another
//   192.168.1.21                 one address
//
// IPv4 only. Every address is read as device::readDeviceAddress reads it
// ("021" is 21). A scan covers at most kMaxAddresses distinct addresses, and
// addresses outside the private networks (isPrivateAddress) only when the
// caller allows public ones. This computer's own addresses are left out.

#include "discovery/Ipv4.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace discovery {

inline constexpr std::size_t kMaxAddresses = 65536;

// The addresses from first to last, both included, that a scan asks.
struct AddressRange {
    Ipv4 first = 0;
    Ipv4 last = 0;
    std::string label;  // as typed, or as the adapter's subnet is named
};

enum class RangeProblem {
    None,
    Unreadable,      // no address, CIDR block or range
    InvalidIp,       // digits and dots that are no IPv4 address ("1.2.3.256")
    NotIpv4,         // a host name or an IPv6 address
    PrefixTooShort,  // a block larger than /16
    Reversed,        // a range that ends before it starts
    Public,          // outside the private networks, not allowed
    TooMany,         // more than kMaxAddresses addresses in all
    NoAdapterSubnet, // no range given, and no adapter subnet to scan
};

// What a refusal says and what it names, so that each front end can word
// it in its own language (ScanWording.h).
struct Refusal {
    enum class Says {
        Nothing,
        EmptyRange,
        NoAddress,       // no address or range at all
        InvalidIp,
        NotIpv4,
        BadPrefix,       // the part after "/" is no number 16 to 32
        PrefixTooShort,
        NoEnd,           // "192.168.1.20-"
        Reversed,
        RangeTooLarge,   // one range holds more than kMaxAddresses
        Public,
        TooMany,         // the ranges hold `count` addresses
        TooManyAtLeast,  // the ranges hold `count` addresses or more
        NoAdapterSubnet, // no range typed, and no adapter subnet to scan
    };
    Says says = Says::Nothing;
    std::string subject;  // the range as typed, or the adapter subnet's label
    std::size_t count = 0;
};

struct RangeReading {
    std::optional<AddressRange> range;  // set exactly when problem is None
    RangeProblem problem = RangeProblem::None;
    Refusal refusal;
    std::string message;  // the refusal in English; names the text that was refused
};

// One range as typed; blanks around it are ignored. Does not check whether
// the addresses are public.
RangeReading readAddressRange(std::string_view text);

struct PlanRules {
    bool allowPublic = false;
    std::vector<Ipv4> leftOut;  // this computer's addresses
};

struct ScanPlan {
    std::vector<AddressRange> ranges;
    std::vector<Ipv4> addresses;  // ascending, each once
    RangeProblem problem = RangeProblem::None;
    Refusal refusal;
    std::string message;  // why the plan was refused, in English; then nothing is scanned
    // Set by planRequestedScan when no range was typed.
    bool fromAdapters = false;
    std::vector<std::string> publicSubnetsLeftOut;  // adapters' labels
};

// Reads every range and lists the addresses to scan, or says why not.
ScanPlan planScan(const std::vector<std::string>& texts, const PlanRules& rules);
// The same for ranges already read (the adapters' subnets).
ScanPlan planScan(std::vector<AddressRange> ranges, const PlanRules& rules);

}  // namespace discovery
