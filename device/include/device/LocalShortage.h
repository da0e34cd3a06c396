#pragma once
// Failures that are this computer's and not the terminal's: the process ran
// out of file descriptors, memory or threads. A request that fails so was
// never the terminal's fault, and its message says what to change here.

#include "device/DeviceRequest.h"

#include <boost/system/error_code.hpp>

#include <optional>
#include <string>
#include <system_error>

namespace device {

enum class Shortage {
    Descriptors,  // too many open files, in the process or the whole system
    Memory,       // out of memory or of socket buffers
    Threads,      // no further thread could be started
};

// The shortage an error of a socket call or of the event loop names, if any.
std::optional<Shortage> localShortage(const boost::system::error_code& error);
// The shortage a standard library call (such as starting a thread) names, if any.
std::optional<Shortage> localShortage(const std::error_code& error);

// What the operator is shown: what ran short, that neither the terminal nor
// the network is to blame, and what to change before trying again.
std::string localShortageMessage(Shortage shortage);

// A failed request of kind FailureKind::LocalShortage with that message.
RequestOutcome localShortageFailure(Shortage shortage);

}  // namespace device
