#pragma once
// Addresses typed to be added to a terminal list, one range per line, read
// as a scan reads them: private networks only, and a batch small enough to
// check in a table before it is added.

#include "discovery/AddressRanges.h"

#include <cstddef>
#include <string_view>

namespace discovery {

inline constexpr std::size_t kMaxAddedAddresses = 4096;

// Blank lines are skipped; no text at all is an empty plan without a problem.
ScanPlan planAddedAddresses(std::string_view lines);

}  // namespace discovery
