#include "fleet/DescriptorBudget.h"

#include <algorithm>
#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace fleet {

namespace {

// Descriptors open now, or nothing when the system does not list them.
std::optional<std::size_t> descriptorsOpen()
{
    for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
        std::error_code error;
        std::filesystem::directory_iterator entries(listing, error);
        if (error) continue;
        std::size_t count = 0;
        for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            if (error) break;
            ++count;
        }
        if (error) continue;
        // The listing's own descriptor is among them and closed by now.
        return count > 0 ? count - 1 : 0;
    }
    return std::nullopt;
}

// What is left of `room` once `used` is taken, never below nothing.
std::size_t leftOf(std::size_t room, std::size_t used)
{
    return room > used ? room - used : 0;
}

}  // namespace

std::optional<std::size_t> raiseDescriptorLimit()
{
#ifdef _WIN32
    return std::nullopt;
#else
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // macOS refuses more than OPEN_MAX when the hard limit is unbounded;
        // the soft limit then stays as it was.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
#endif
}

DescriptorRoom descriptorRoom()
{
    DescriptorRoom room;
    room.limit = raiseDescriptorLimit();
    if (!room.limit) return room;
    // Not knowing how many are open, count a generous share as open.
    const std::size_t open = descriptorsOpen().value_or(*room.limit / 8);
    room.free = leftOf(*room.limit, open);
    return room;
}

ParallelFit fitParallel(int asked, std::size_t terminals, const DescriptorRoom& room)
{
    ParallelFit fit{asked, asked, room.limit};
    if (!room.free || asked < 1) return fit;
    const std::size_t wanted = std::min(static_cast<std::size_t>(asked), terminals);
    const std::size_t usable = leftOf(*room.free, kDescriptorsKept + kSweepLoopDescriptors);
    const std::size_t sweepShare = std::min(terminals, kSweepConnectsAtLeast);
    const std::size_t fitting = std::max<std::size_t>(1, leftOf(usable, sweepShare) / kDescriptorsPerTerminal);
    if (fitting < wanted) fit.parallel = static_cast<int>(fitting);
    return fit;
}

std::size_t sweepConnects(std::size_t addresses, std::size_t workers, const DescriptorRoom& room)
{
    if (!room.free) return std::max<std::size_t>(addresses, 1);
    const std::size_t usable =
        leftOf(*room.free, kDescriptorsKept + kSweepLoopDescriptors + workers * kDescriptorsPerTerminal);
    return std::max<std::size_t>(1, std::min(addresses, usable));
}

}  // namespace fleet
