#pragma once
// How many descriptors a batch run may use, and how it shares them between
// the terminals being sent and the connect sweep, so that neither runs out
// half-way (a terminal that could not be sent for want of a descriptor here
// would look like one that is out of reach). Windows sockets have no such
// limit: there the room is unbounded.

#include <cstddef>
#include <optional>

namespace fleet {

// What one running terminal holds: its connection and the device client's
// event loop (on Linux an epoll instance, its wake-up and its timer).
inline constexpr std::size_t kDescriptorsPerTerminal = 4;
// Left for the rest of the process: the report, the callbacks the arrival
// check takes in, name lookups, the window's own.
inline constexpr std::size_t kDescriptorsKept = 64;
// The sweep's event loop.
inline constexpr std::size_t kSweepLoopDescriptors = 3;
// The connects the sweep keeps in flight when descriptors are scarce: before
// terminals at once are given up for it, it gets this many.
inline constexpr std::size_t kSweepConnectsAtLeast = 256;

// The descriptors this process may still open: the soft limit, raised to
// the hard one first, less those open. Nothing when unbounded.
struct DescriptorRoom {
    std::optional<std::size_t> free;
    std::optional<std::size_t> limit;  // the soft limit, after raising it
};
DescriptorRoom descriptorRoom();

// Raises the soft descriptor limit to the hard one; the limit after it, or
// nothing when it is unbounded (or there is none).
std::optional<std::size_t> raiseDescriptorLimit();

// Terminals at once for a run of `terminals` terminals that asked for `asked`.
struct ParallelFit {
    int asked = 0;
    int parallel = 0;  // what the run uses: `asked` unless lowered
    std::optional<std::size_t> limit;

    // Fewer run at once than asked, where the list would have had enough.
    bool lowered() const { return parallel < asked; }
};

// Keeps `asked` when the terminals at once and the sweep's least share fit in
// the room; otherwise lowers it to what fits, at least 1.
ParallelFit fitParallel(int asked, std::size_t terminals, const DescriptorRoom& room);

// The connects the sweep over `addresses` puts in flight at once, next to
// `workers` running terminals: all of them when the room allows, at least 1.
std::size_t sweepConnects(std::size_t addresses, std::size_t workers, const DescriptorRoom& room);

}  // namespace fleet
