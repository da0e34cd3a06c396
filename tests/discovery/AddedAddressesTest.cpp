// Ranges typed to add terminals to a list: one per line, private networks
// only, a limit per batch.

#include "discovery/AddedAddresses.h"

#include <gtest/gtest.h>

namespace discovery {
namespace {

TEST(AddedAddressesTest, CountsEveryLine)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t count;
        RangeProblem problem;
    } cases[] = {
        {"Nothing", " \n\t\n", 0, RangeProblem::None},
        {"RangeBlockAndSingles", "192.168.1.20-60\r\n\r\n 192.168.2.0/24\n192.168.3.7\n192.168.1.21", 41 + 254 + 1,
         RangeProblem::None},
        {"Overlaps", "192.168.1.1-10\n192.168.1.5-12\n", 12, RangeProblem::None},
        {"AtTheLimit", "10.0.0.1-10.0.16.0\n", 4096, RangeProblem::None},
        {"OverTheLimit", "10.0.0.1-10.0.16.0\n10.0.16.1\n", 0, RangeProblem::TooMany},
        {"Public", "192.168.1.1\n8.8.8.8\n", 0, RangeProblem::Public},
        {"HostName", "192.168.1.1\nlobby\n", 0, RangeProblem::NotIpv4},
        {"InvalidIp", "192.168.1.300\n", 0, RangeProblem::InvalidIp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanPlan plan = planAddedAddresses(c.text);
        EXPECT_EQ(plan.problem, c.problem) << plan.message;
        EXPECT_EQ(plan.addresses.size(), c.count);
        EXPECT_EQ(plan.message.empty(), c.problem == RangeProblem::None);
    }
}

}  // namespace
}  // namespace discovery
