#pragma once
// The plan for what an installer asked to scan: the ranges typed, or, when
// none is, the subnets of this computer's adapters. This computer's own
// addresses are left out either way.

#include "discovery/AddressRanges.h"
#include "discovery/LocalAdapters.h"

#include <string>
#include <string_view>
#include <vector>

namespace discovery {

// The ranges of a text field: one per line or separated by commas (the
// full-width "，" of a Chinese input method too), without blanks around
// them; blank ones are skipped.
std::vector<std::string> splitRangeList(std::string_view text);

// `adapters` as localAdapters() lists them. Without typed ranges, an
// adapter subnet outside the private networks is left out (and named in
// publicSubnetsLeftOut) unless public ones are allowed; with none left the
// plan is refused as NoAdapterSubnet.
ScanPlan planRequestedScan(const std::vector<std::string>& typed, bool allowPublic,
                           const std::vector<LocalAdapter>& adapters);

}  // namespace discovery
