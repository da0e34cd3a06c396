// The subnets a scan without ranges covers, worked out from adapter lists,
// and the list this computer's adapters give (getifaddrs here,
// GetAdaptersAddresses in the Windows build).

#include "discovery/LocalAdapters.h"

#include "TestAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace discovery {
namespace {

TEST(LocalAdaptersTest, RangesOfAdaptersThatAreUpAndNotLoopback)
{
    const std::vector<LocalAdapter> adapters{
        {"lo", ip(127, 0, 0, 1), 8, true, true},
        {"eth0", ip(192, 168, 1, 5), 24, true, false},
        {"eth0", ip(192, 168, 1, 6), 24, true, false},  // a second address on the same subnet
        {"wlan0", ip(192, 168, 7, 9), 24, false, false},  // down
        {"office", ip(10, 99, 5, 3), 16, true, false},    // capped at its /22
        {"corp", ip(10, 0, 0, 5), 8, true, false},        // capped; the subnet's .0 stays out
        {"vpn", ip(172, 20, 0, 7), 32, true, false},
    };
    struct Expected {
        Ipv4 first;
        Ipv4 last;
        const char* label;
    };
    const Expected expected[] = {
        {ip(192, 168, 1, 1), ip(192, 168, 1, 254), "192.168.1.0/24 (eth0)"},
        {ip(10, 99, 4, 0), ip(10, 99, 7, 255), "10.99.4.0/22 of 10.99.0.0/16 (office)"},
        {ip(10, 0, 0, 1), ip(10, 0, 3, 255), "10.0.0.0/22 of 10.0.0.0/8 (corp)"},
        {ip(172, 20, 0, 7), ip(172, 20, 0, 7), "172.20.0.7/32 (vpn)"},
    };
    const std::vector<AddressRange> ranges = adapterRanges(adapters);
    ASSERT_EQ(ranges.size(), std::size(expected));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ipv4Text(ranges[i].first), ipv4Text(expected[i].first)) << expected[i].label;
        EXPECT_EQ(ipv4Text(ranges[i].last), ipv4Text(expected[i].last)) << expected[i].label;
        EXPECT_EQ(ranges[i].label, expected[i].label);
    }

    // The plan then leaves out the adapters' own addresses.
    PlanRules rules;
    rules.leftOut = adapterAddresses(adapters);
    const ScanPlan plan = planScan(std::vector<AddressRange>{ranges[0], ranges[3]}, rules);
    EXPECT_EQ(plan.addresses.size(), 252u);
    EXPECT_EQ(std::count(plan.addresses.begin(), plan.addresses.end(), ip(192, 168, 1, 6)), 0);
}

// Runs the system's own listing: under Wine this is the GetAdaptersAddresses branch.
TEST(LocalAdaptersTest, ThisComputersListHoldsItsLoopbackAddress)
{
    const std::vector<LocalAdapter> adapters = localAdapters();
    ASSERT_FALSE(adapters.empty());
    const auto loopback = std::find_if(adapters.begin(), adapters.end(),
                                       [](const LocalAdapter& a) { return a.address == ip(127, 0, 0, 1); });
    ASSERT_NE(loopback, adapters.end());
    EXPECT_TRUE(loopback->loopback);
    EXPECT_TRUE(loopback->up);
    EXPECT_FALSE(loopback->name.empty());
    for (const LocalAdapter& adapter : adapters) {
        EXPECT_GE(adapter.prefixLength, 0) << adapter.name;
        EXPECT_LE(adapter.prefixLength, 32) << adapter.name;
    }
    for (const AddressRange& range : adapterRanges(adapters))
        EXPECT_NE(range.first >> 24, 127u) << "a loopback adapter gave " << range.label;
}

}  // namespace
}  // namespace discovery
