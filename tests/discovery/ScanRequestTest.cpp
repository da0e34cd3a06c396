// What an installer asked to scan, read into a plan: the ranges of a text
// field, the subnets of this computer's adapters when none is typed, and
// the texts both front ends show for a refusal.

#include "discovery/ScanRequest.h"
#include "discovery/ScanWording.h"

#include "TestAddresses.h"

#include <gtest/gtest.h>

namespace discovery {
namespace {

TEST(ScanRequestTest, SplitsAFieldIntoRanges)
{
    struct Case {
        const char* text;
        std::vector<std::string> ranges;
    };
    const Case cases[] = {
        {"", {}},
        {" \n\r\n , \t", {}},
        {"10.0.0.1", {"10.0.0.1"}},
        {"10.0.0.0/24\n10.0.1.5-9", {"10.0.0.0/24", "10.0.1.5-9"}},
        {"10.0.0.1\r\n10.0.0.2\r\n", {"10.0.0.1", "10.0.0.2"}},
        {"10.0.0.1, 10.0.0.2,10.0.0.3", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
        {"10.0.0.1，10.0.0.2", {"10.0.0.1", "10.0.0.2"}},  // the comma of a Chinese input method
        {"  10.0.0.20 - 60  ", {"10.0.0.20 - 60"}},     // blanks inside a range stay for the reader
    };
    for (const Case& c : cases) EXPECT_EQ(splitRangeList(c.text), c.ranges) << c.text;
}

const std::vector<LocalAdapter> kAdapters{
    {"lo", ip(127, 0, 0, 1), 8, true, true},
    {"eth0", ip(10, 99, 0, 1), 24, true, false},
    {"wan", ip(203, 0, 113, 5), 24, true, false},
    {"wlan0", ip(192, 168, 7, 9), 24, false, false},
};

TEST(ScanRequestTest, TypedRangesLeaveOutThisComputersAddresses)
{
    const ScanPlan plan = planRequestedScan({"10.99.0.0/30", "127.0.0.1"}, false, kAdapters);
    ASSERT_EQ(plan.problem, RangeProblem::None) << plan.message;
    EXPECT_FALSE(plan.fromAdapters);
    EXPECT_EQ(plan.addresses, std::vector<Ipv4>{ip(10, 99, 0, 2)});
}

TEST(ScanRequestTest, WithoutRangesThePrivateSubnetsOfAdaptersThatAreUp)
{
    const ScanPlan plan = planRequestedScan({}, false, kAdapters);
    ASSERT_EQ(plan.problem, RangeProblem::None) << plan.message;
    EXPECT_TRUE(plan.fromAdapters);
    ASSERT_EQ(plan.ranges.size(), 1u);
    EXPECT_EQ(plan.ranges[0].label, "10.99.0.0/24 (eth0)");
    EXPECT_EQ(plan.addresses.size(), 253u);  // its own .1 left out
    EXPECT_EQ(plan.publicSubnetsLeftOut, std::vector<std::string>{"203.0.113.0/24 (wan)"});

    const ScanPlan allowed = planRequestedScan({}, true, kAdapters);
    EXPECT_EQ(allowed.ranges.size(), 2u);
    EXPECT_TRUE(allowed.publicSubnetsLeftOut.empty());
    EXPECT_EQ(allowed.addresses.size(), 506u);
}

TEST(ScanRequestTest, WithoutRangesOrAPrivateSubnetNothingIsScanned)
{
    const std::vector<LocalAdapter> onlyPublic{kAdapters[0], kAdapters[2]};
    const ScanPlan plan = planRequestedScan({}, false, onlyPublic);
    EXPECT_EQ(plan.problem, RangeProblem::NoAdapterSubnet);
    EXPECT_TRUE(plan.addresses.empty());
    EXPECT_NE(plan.message.find("no adapter of this computer that is up has a private IPv4 subnet"), std::string::npos);
    EXPECT_EQ(plan.publicSubnetsLeftOut.size(), 1u);
}

// Each refusal reads in both languages and names what it refused.
TEST(ScanRequestTest, EveryRefusalIsWordedInBothLanguages)
{
    using Says = Refusal::Says;
    const Says all[] = {Says::EmptyRange,    Says::NoAddress, Says::InvalidIp,     Says::NotIpv4,
                        Says::BadPrefix,     Says::PrefixTooShort, Says::NoEnd,    Says::Reversed,
                        Says::RangeTooLarge, Says::Public,    Says::TooMany,       Says::TooManyAtLeast,
                        Says::NoAdapterSubnet};
    for (const Says says : all) {
        const Refusal refusal{says, "10.1.2.3-x", 70000};
        for (const Wording wording : {Wording::English, Wording::Chinese}) {
            const std::string text = refusalText(refusal, wording);
            const int at = static_cast<int>(says);
            EXPECT_FALSE(text.empty()) << at;
            const bool namesRange = says != Says::EmptyRange && says != Says::TooMany &&
                                    says != Says::TooManyAtLeast && says != Says::NoAdapterSubnet;
            if (namesRange) {
                EXPECT_NE(text.find("10.1.2.3-x"), std::string::npos) << text;
            }
            if (says == Says::TooMany || says == Says::TooManyAtLeast) {
                EXPECT_NE(text.find("70000"), std::string::npos) << text;
            }
        }
    }
    // The Chinese words of a reader's refusal, as the window shows them.
    EXPECT_EQ(readAddressRange("1.2.3.256").refusal.says, Says::InvalidIp);
    EXPECT_EQ(refusalText(readAddressRange("1.2.3.256").refusal, Wording::Chinese), "“1.2.3.256”：IP 地址无效");
}

TEST(ScanRequestTest, PlanLineInBothLanguages)
{
    const ScanPlan plan = planRequestedScan({"10.0.0.0/24", "10.0.1.0/24", "10.0.2.1"}, false, {});
    ScanOptions options;
    options.connectTimeout = kWindowConnectTimeout;
    EXPECT_EQ(planLine(plan, options, Wording::English),
              "3 ranges, 509 addresses, port 8090, 256 at once, at most 2 s each");
    EXPECT_EQ(planLine(plan, options, Wording::Chinese), "3 个地址段，509 个地址，端口 8090，同时 256 个，每个最多等 2 s");
    const ScanPlan one = planRequestedScan({"10.0.0.1"}, false, {});
    options.connectTimeout = std::chrono::milliseconds(250);
    EXPECT_EQ(planLine(one, options, Wording::English), "1 range, 1 address, port 8090, 256 at once, at most 0.25 s each");
}

}  // namespace
}  // namespace discovery
