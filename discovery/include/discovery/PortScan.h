#pragma once
// The connect sweep: one TCP connect to a port of each address, at most
// `parallel` at once, each within the connect time-out; where the port
// opens, one "GET / HTTP/1.1" with Host and "Connection: close" and at most
// 8 KiB of answer read within 2 s. It sends nothing else: no POST or PUT,
// never a password. When the process runs short of descriptors or socket
// buffers, fewer connects run at once and no address is lost.

#include "discovery/HostAnswer.h"
#include "discovery/Ipv4.h"

#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace discovery {

struct ScanOptions {
    std::uint16_t port = 8090;
    // A LAN answers in a few milliseconds; a host slower than this is no
    // terminal the tool can talk to in comfort.
    std::chrono::milliseconds connectTimeout{800};
    std::size_t parallel = 256;
    // False: connect and close only, to learn which hosts can be reached.
    bool askHttp = true;
    std::chrono::milliseconds answerTimeout{2000};
    std::size_t answerLimit = 8 * 1024;
};

// The connect time-out of the site window's scan: an installer there waits
// for a slow host rather than miss it.
inline constexpr std::chrono::milliseconds kWindowConnectTimeout{2000};

enum class ProbeOutcome {
    Opened,
    Refused,
    TimedOut,
    Failed,     // another socket error (unreachable network, no route)
    Cancelled,  // the scan was stopped before the connect ended
};

struct Probe {
    Ipv4 address = 0;
    ProbeOutcome outcome = ProbeOutcome::Failed;
    boost::system::error_code error;  // of the connect, when it did not open
    std::chrono::milliseconds elapsed{0};  // from the connect's start to the probe's end
    HostAnswer answer;                // when it opened and askHttp is set
};

struct ScanProgress {
    std::size_t done = 0;  // addresses whose connect has ended
    std::size_t total = 0;
    std::size_t found = 0;  // of them, the ones that opened
};

struct ScanResult {
    std::vector<Probe> found;  // the hosts whose port opened, by address
    std::size_t done = 0;
    bool cancelled = false;
};

struct ScanCallbacks {
    // About ten times a second and once at the end, on the scanning thread.
    std::function<void(const ScanProgress&)> progress;
    // Every address as its probe ends, on the scanning thread.
    std::function<void(const Probe&)> probed;
};

// Scans on the calling thread until every address is done or `cancel` is
// set; a cancelled scan returns within a tenth of a second with what was
// found so far (answers being read keep what had come).
ScanResult scanPorts(const std::vector<Ipv4>& addresses, const ScanOptions& options,
                     const std::atomic<bool>& cancel, const ScanCallbacks& callbacks = {});

}  // namespace discovery
