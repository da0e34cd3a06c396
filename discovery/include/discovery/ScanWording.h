#pragma once
// What a scan tells the person who runs it: the plan, the progress, the end,
// and why a range or plan was refused. The command line speaks English and
// the site window Chinese; both say the same things from the same figures.

#include "discovery/AddressRanges.h"
#include "discovery/PortScan.h"
#include "discovery/Wording.h"

#include <string>

namespace discovery {

// Why a range or a plan was refused; the caller adds how to get past it
// (a command-line flag, a check box).
std::string refusalText(const Refusal& refusal, Wording wording);

// "3 ranges, 762 addresses, port 8090, 256 at once, at most 0.8 s each".
std::string planLine(const ScanPlan& plan, const ScanOptions& options, Wording wording);

// Heads the list of adapter subnets that a plan without typed ranges covers.
std::string adapterSubnetsHeading(Wording wording);

// An adapter's subnet that is public and so left out of a plan without ranges.
std::string publicSubnetLeftOutText(const std::string& label, Wording wording);

// "120/254 addresses, 3 found, 1.2 s".
std::string progressLine(const ScanProgress& progress, double seconds, Wording wording);

// "4 hosts answered on port 8090 (254 addresses scanned in 2.1 s)".
std::string summaryLine(std::size_t found, std::size_t scanned, std::uint16_t port, double seconds,
                        Wording wording);

// 0.8 s, 0.25 s, 2 s: at most three decimals, no trailing zeros.
std::string secondsText(double seconds);

}  // namespace discovery
