#include "discovery/AddedAddresses.h"

#include <string>
#include <vector>

namespace discovery {

ScanPlan planAddedAddresses(std::string_view lines)
{
    std::vector<std::string> texts;
    while (!lines.empty()) {
        const std::size_t end = lines.find_first_of("\r\n");
        const std::string_view line = lines.substr(0, end);
        if (line.find_first_not_of(" \t") != std::string_view::npos) texts.emplace_back(line);
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }
    if (texts.empty()) return {};
    ScanPlan plan = planScan(texts, PlanRules{});
    if (plan.addresses.size() > kMaxAddedAddresses) {
        plan.problem = RangeProblem::TooMany;
        plan.refusal = {Refusal::Says::TooMany, {}, plan.addresses.size()};
        plan.message = "the ranges hold " + std::to_string(plan.addresses.size()) +
                       " addresses; at most " + std::to_string(kMaxAddedAddresses) + " are added at once";
        plan.addresses.clear();
    }
    return plan;
}

}  // namespace discovery
