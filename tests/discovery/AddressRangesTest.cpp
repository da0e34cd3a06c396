// The ranges an installer types, read into the addresses a scan asks: every
// form, the errors that stop a scan before it starts, and the plan's rules
// (public networks, the size limit, this computer's own addresses).

#include "discovery/AddressRanges.h"

#include "TestAddresses.h"

#include <gtest/gtest.h>

namespace discovery {
namespace {

TEST(AddressRangesTest, ReadsEveryForm)
{
    struct Case {
        const char* text;
        Ipv4 first;
        Ipv4 last;
    };
    const Case cases[] = {
        {"192.168.1.0/24", ip(192, 168, 1, 1), ip(192, 168, 1, 254)},
        {"192.168.1.77/24", ip(192, 168, 1, 1), ip(192, 168, 1, 254)},  // host bits ignored
        {"10.1.0.0/16", ip(10, 1, 0, 1), ip(10, 1, 255, 254)},
        {"192.168.1.8/30", ip(192, 168, 1, 9), ip(192, 168, 1, 10)},
        {"192.168.1.8/31", ip(192, 168, 1, 8), ip(192, 168, 1, 9)},  // no network or broadcast
        {"192.168.1.9/32", ip(192, 168, 1, 9), ip(192, 168, 1, 9)},
        {"192.168.1.20-60", ip(192, 168, 1, 20), ip(192, 168, 1, 60)},
        {"192.168.1.20-020", ip(192, 168, 1, 20), ip(192, 168, 1, 20)},
        {"192.168.1.20-192.168.2.10", ip(192, 168, 1, 20), ip(192, 168, 2, 10)},
        {"10.0.0.0-10.0.255.255", ip(10, 0, 0, 0), ip(10, 0, 255, 255)},  // exactly 65,536
        {"192.168.1.21", ip(192, 168, 1, 21), ip(192, 168, 1, 21)},
        {"192.168.001.021", ip(192, 168, 1, 21), ip(192, 168, 1, 21)},  // decimal, not octal
        {" 10.0.0.1 ", ip(10, 0, 0, 1), ip(10, 0, 0, 1)},
        {"１０.0.0.2", ip(10, 0, 0, 2), ip(10, 0, 0, 2)},  // full-width digits, as typed with an IME
    };
    for (const Case& c : cases) {
        const RangeReading reading = readAddressRange(c.text);
        ASSERT_TRUE(reading.range) << c.text << ": " << reading.message;
        EXPECT_EQ(ipv4Text(reading.range->first), ipv4Text(c.first)) << c.text;
        EXPECT_EQ(ipv4Text(reading.range->last), ipv4Text(c.last)) << c.text;
    }
}

TEST(AddressRangesTest, RefusesWhatIsNoRangeItCanScan)
{
    struct Case {
        const char* text;
        RangeProblem problem;
        const char* message;
    };
    const Case cases[] = {
        {"10.0.0.0/8", RangeProblem::PrefixTooShort, "\"10.0.0.0/8\": a block is /16 to /32"},
        {"10.0.0.0/15", RangeProblem::PrefixTooShort, "a block is /16 to /32"},
        {"10.0.0.0/33", RangeProblem::Unreadable, "the prefix is no number 16 to 32"},
        {"10.0.0.0/", RangeProblem::Unreadable, "the prefix is no number"},
        {"10.0.0.0/2x", RangeProblem::Unreadable, "the prefix is no number"},
        {"192.168.1.60-20", RangeProblem::Reversed, "\"192.168.1.60-20\" ends before it starts"},
        {"192.168.2.1-192.168.1.1", RangeProblem::Reversed, "ends before it starts"},
        {"1.2.3.256", RangeProblem::InvalidIp, "\"1.2.3.256\": invalid IP address"},
        {"1.2.3", RangeProblem::InvalidIp, "invalid IP address"},
        {"192.168.1.20-256", RangeProblem::InvalidIp, "invalid IP address"},
        {"192.168.1.20-1.2.3.256", RangeProblem::InvalidIp, "invalid IP address"},
        {"192.168.1.20-", RangeProblem::Unreadable, "has no end"},
        {"10.0.0.0-10.1.0.0", RangeProblem::TooMany, "holds more than 65,536 addresses"},
        {"terminal.local", RangeProblem::NotIpv4, "only IPv4 is scanned"},
        {"::1", RangeProblem::NotIpv4, "only IPv4 is scanned"},
        {"fe80::/64", RangeProblem::NotIpv4, "only IPv4 is scanned"},
        {"10.0.0.1:8090", RangeProblem::Unreadable, "is no address or range"},
        {"", RangeProblem::Unreadable, "an empty range"},
    };
    for (const Case& c : cases) {
        const RangeReading reading = readAddressRange(c.text);
        EXPECT_FALSE(reading.range) << c.text;
        EXPECT_EQ(reading.problem, c.problem) << c.text << ": " << reading.message;
        EXPECT_NE(reading.message.find(c.message), std::string::npos) << c.text << ": " << reading.message;
    }
}

TEST(AddressRangesTest, PublicAddressesOnlyWhenAllowed)
{
    struct Case {
        const char* text;
        bool isPrivate;
    };
    const Case cases[] = {
        {"10.255.255.254", true},
        {"172.16.0.1", true},
        {"172.31.255.0/24", true},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"192.168.0.0/16", true},
        {"192.169.0.1", false},
        {"169.254.7.0/24", true},
        {"127.1.2.0/24", true},
        {"8.8.8.8", false},
        {"192.167.255.250-192.168.0.5", false},  // starts outside, ends inside
        {"10.255.255.250-11.0.0.2", false},
    };
    for (const Case& c : cases) {
        const ScanPlan refused = planScan(std::vector<std::string>{c.text}, PlanRules{});
        EXPECT_EQ(refused.problem == RangeProblem::None, c.isPrivate) << c.text << ": " << refused.message;
        if (!c.isPrivate) {
            EXPECT_TRUE(refused.addresses.empty()) << c.text;
            EXPECT_NE(refused.message.find("outside the private networks (10/8, 172.16/12"), std::string::npos)
                << refused.message;
        }
        const ScanPlan allowed = planScan(std::vector<std::string>{c.text}, PlanRules{true, {}});
        EXPECT_EQ(allowed.problem, RangeProblem::None) << c.text << ": " << allowed.message;
        EXPECT_FALSE(allowed.addresses.empty()) << c.text;
    }
}

TEST(AddressRangesTest, PlanListsEachAddressOnceWithoutThisComputersOwn)
{
    PlanRules rules;
    rules.leftOut = {ip(192, 168, 1, 5), ip(127, 0, 0, 1), ip(192, 168, 1, 250)};
    const ScanPlan plan =
        planScan(std::vector<std::string>{"192.168.1.240-192.168.2.1", "192.168.1.0/24", "192.168.1.4-6"}, rules);
    ASSERT_EQ(plan.problem, RangeProblem::None) << plan.message;
    EXPECT_EQ(plan.ranges.size(), 3u);
    EXPECT_EQ(plan.ranges[1].label, "192.168.1.0/24");
    // .1 to .255 and 2.0 to 2.1 (the /24's .255 comes back through the span), less .5 and .250.
    EXPECT_EQ(plan.addresses.size(), 255u + 2u - 2u);
    EXPECT_EQ(plan.addresses.front(), ip(192, 168, 1, 1));
    EXPECT_EQ(plan.addresses.back(), ip(192, 168, 2, 1));
    EXPECT_TRUE(std::is_sorted(plan.addresses.begin(), plan.addresses.end()));
    EXPECT_EQ(std::count(plan.addresses.begin(), plan.addresses.end(), ip(192, 168, 1, 5)), 0);
    EXPECT_EQ(std::count(plan.addresses.begin(), plan.addresses.end(), ip(192, 168, 1, 6)), 1);
}

TEST(AddressRangesTest, AtMost65536AddressesInAll)
{
    EXPECT_EQ(planScan(std::vector<std::string>{"10.0.0.0/16", "10.0.0.0/16"}, {}).addresses.size(), 65534u);
    EXPECT_EQ(planScan(std::vector<std::string>{"10.0.0.0-10.0.255.255"}, {}).addresses.size(), 65536u);

    const ScanPlan twoBlocks = planScan(std::vector<std::string>{"10.0.0.0/16", "10.1.0.0/16"}, {});
    EXPECT_EQ(twoBlocks.problem, RangeProblem::TooMany);
    EXPECT_TRUE(twoBlocks.addresses.empty());
    EXPECT_NE(twoBlocks.message.find("131068 addresses; one scan covers at most 65,536"), std::string::npos)
        << twoBlocks.message;

    // A long list of large ranges is refused without listing them all.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("10." + std::to_string(i) + ".0.0/16");
    EXPECT_EQ(planScan(many, {}).problem, RangeProblem::TooMany);

    // The first refused range stops the plan, whatever follows.
    const ScanPlan bad = planScan(std::vector<std::string>{"10.0.0.1", "10.0.0.0/8"}, {});
    EXPECT_EQ(bad.problem, RangeProblem::PrefixTooShort);
    EXPECT_TRUE(bad.addresses.empty());
}

}  // namespace
}  // namespace discovery
