#include "discovery/ScanRequest.h"

#include "discovery/ScanWording.h"

namespace discovery {

std::vector<std::string> splitRangeList(std::string_view text)
{
    static constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";
    std::vector<std::string> ranges;
    std::string current;
    const auto endRange = [&] {
        const std::size_t first = current.find_first_not_of(" \t");
        if (first != std::string::npos) ranges.push_back(current.substr(first, current.find_last_not_of(" \t") - first + 1));
        current.clear();
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || text[at] == ',') {
            endRange();
        } else if (text.substr(at, kFullWidthComma.size()) == kFullWidthComma) {
            endRange();
            at += kFullWidthComma.size() - 1;
        } else if (text[at] != '\r') {
            current += text[at];
        }
    }
    endRange();
    return ranges;
}

ScanPlan planRequestedScan(const std::vector<std::string>& typed, bool allowPublic,
                           const std::vector<LocalAdapter>& adapters)
{
    PlanRules rules;
    rules.allowPublic = allowPublic;
    rules.leftOut = adapterAddresses(adapters);
    if (!typed.empty()) return planScan(typed, rules);

    std::vector<AddressRange> ranges;
    std::vector<std::string> leftOut;
    for (AddressRange& range : adapterRanges(adapters)) {
        if (!allowPublic && !isPrivateRange(range.first, range.last)) {
            leftOut.push_back(std::move(range.label));
            continue;
        }
        ranges.push_back(std::move(range));
    }
    ScanPlan plan;
    if (ranges.empty()) {
        plan.problem = RangeProblem::NoAdapterSubnet;
        plan.refusal.says = Refusal::Says::NoAdapterSubnet;
        plan.message = refusalText(plan.refusal, Wording::English);
    } else {
        plan = planScan(std::move(ranges), rules);
    }
    plan.fromAdapters = true;
    plan.publicSubnetsLeftOut = std::move(leftOut);
    return plan;
}

}  // namespace discovery
