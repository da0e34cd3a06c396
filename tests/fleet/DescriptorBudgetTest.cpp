// The descriptor budget of a batch run: the limit raised, the descriptors
// counted, and the share of the terminals at once and of the sweep.

#include "fleet/DescriptorBudget.h"

#include <gtest/gtest.h>

#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fleet {
namespace {

DescriptorRoom roomOf(std::size_t free, std::size_t limit) { return {free, limit}; }

TEST(DescriptorBudgetTest, TerminalsAtOnceAreLoweredOnlyWhenTheyDoNotFit)
{
    struct Case {
        const char* what;
        int asked;
        std::size_t terminals;
        DescriptorRoom room;
        int expected;
    };
    const Case cases[] = {
        {"no limit (Windows)", 256, 8192, {}, 256},
        {"a raised limit", 256, 8192, roomOf(19990, 20000), 256},
        // 1014 free: 67 kept, 256 for the sweep, 691 / 4 = 172 terminals.
        {"ulimit -n 1024", 256, 4096, roomOf(1014, 1024), 172},
        {"ulimit -n 1024, the default", 32, 4096, roomOf(1014, 1024), 32},
        // Fewer terminals than asked: only those need room, and the sweep less.
        {"a short list", 256, 10, roomOf(200, 256), 256},
        {"a short list that does not fit", 256, 100, roomOf(300, 512), 33},
        {"hardly any room", 32, 4096, roomOf(50, 64), 1},
        {"no room at all", 32, 4096, roomOf(0, 64), 1},
    };
    for (const Case& c : cases) {
        const ParallelFit fit = fitParallel(c.asked, c.terminals, c.room);
        EXPECT_EQ(fit.parallel, c.expected) << c.what;
        EXPECT_EQ(fit.asked, c.asked) << c.what;
        EXPECT_EQ(fit.lowered(), c.expected < c.asked) << c.what;
        EXPECT_EQ(fit.limit, c.room.limit) << c.what;
    }
}

TEST(DescriptorBudgetTest, TheSweepTakesWhatTheTerminalsAtOnceLeave)
{
    struct Case {
        const char* what;
        std::size_t addresses;
        std::size_t workers;
        DescriptorRoom room;
        std::size_t expected;
    };
    const Case cases[] = {
        {"no limit: all at once", 8192, 256, {}, 8192},
        {"a raised limit: all at once", 8192, 256, roomOf(19990, 20000), 8192},
        // 1014 - 67 - 172 * 4
        {"ulimit -n 1024 after lowering", 4096, 172, roomOf(1014, 1024), 259},
        {"fewer addresses than room", 12, 32, roomOf(1014, 1024), 12},
        {"no room left", 4096, 256, roomOf(1014, 1024), 1},
        {"nothing to sweep", 0, 32, {}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(sweepConnects(c.addresses, c.workers, c.room), c.expected) << c.what;
}

#ifndef _WIN32
TEST(DescriptorBudgetTest, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max == RLIM_INFINITY || before.rlim_max < 128) GTEST_SKIP() << "no finite hard limit to raise to";
    rlimit lowered = before;
    lowered.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const std::optional<std::size_t> limit = raiseDescriptorLimit();
    rlimit after{};
    ::getrlimit(RLIMIT_NOFILE, &after);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    EXPECT_EQ(limit, static_cast<std::size_t>(before.rlim_max));
}

// The room goes down by exactly the descriptors opened.
TEST(DescriptorBudgetTest, TheRoomCountsTheDescriptorsOpen)
{
    const DescriptorRoom before = descriptorRoom();
    ASSERT_TRUE(before.free && before.limit);
    EXPECT_LT(*before.free, *before.limit);
    std::vector<int> opened;
    for (int i = 0; i < 5; ++i) opened.push_back(::open("/dev/null", O_RDONLY));
    const DescriptorRoom after = descriptorRoom();
    for (const int fd : opened) ::close(fd);
    ASSERT_TRUE(after.free);
    EXPECT_EQ(*before.free - *after.free, 5u);
}
#else
// Windows sockets are no descriptors of a limited table: nothing is lowered,
// and the sweep puts every connect in flight at once.
TEST(DescriptorBudgetTest, WindowsHasNoDescriptorLimit)
{
    const DescriptorRoom room = descriptorRoom();
    EXPECT_FALSE(room.free);
    EXPECT_FALSE(room.limit);
    EXPECT_EQ(fitParallel(256, 8192, room).parallel, 256);
    EXPECT_EQ(sweepConnects(8192, 256, room), 8192u);
}
#endif

}  // namespace
}  // namespace fleet
