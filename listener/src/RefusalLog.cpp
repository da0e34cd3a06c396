/*
 * Counts refused requests per sender address and thins out the lines reported about them. note()
 * records a refusal and tells the caller whether to print a line; the count it returns is meant
 * for formatRefusalLine as notShownBefore. The counters and the order of first refusal are guarded
 * by one mutex, which the reading methods take too.
 */
#include "listener/RefusalLog.h"

#include "listener/LocalTime.h"
#include "text/ConsoleText.h"

namespace listener {

std::string_view refusalCauseText(RefusalCause cause) {
    switch (cause) {
    case RefusalCause::Malformed: return "malformed request";
    case RefusalCause::TooSlow: return "body too slow";
    case RefusalCause::BodyTooLarge: return "body too large";
    case RefusalCause::HeaderTooLarge: return "header too large";
    case RefusalCause::UnknownCoding: return "unknown transfer coding";
    case RefusalCause::MemoryBudget: return "memory budget";
    case RefusalCause::OutOfMemory: return "out of memory";
    case RefusalCause::TooManyConnections: return "too many connections";
    }
    return "refused";
}

std::optional<std::uint64_t> RefusalLog::note(const Refusal& refusal) {
    std::lock_guard lock(mutex_);
    auto [found, added] = senders_.try_emplace(refusal.senderIp);
    if (added) order_.push_back(refusal.senderIp);
    Sender& sender = found->second;
    ++sender.refused;
    // The quiet time runs from the last line shown, not from the last refusal, so a steady stream
    // still gets a line now and then. With a quiet time of 10 s, refusals at 0, 3, 5 and 12 s
    // return 0, nullopt, nullopt and 2.
    if (!added && refusal.at - sender.lastLine < quiet_) {
        ++sender.notShown;
        return std::nullopt;
    }
    sender.lastLine = refusal.at;
    const std::uint64_t notShown = sender.notShown;
    sender.notShown = 0;
    return notShown;
}

std::uint64_t RefusalLog::refusedFrom(const std::string& senderIp) const {
    std::lock_guard lock(mutex_);
    const auto found = senders_.find(senderIp);
    return found == senders_.end() ? 0 : found->second.refused;
}

RefusalLog::Totals RefusalLog::totals() const {
    std::lock_guard lock(mutex_);
    Totals totals;
    totals.senders = senders_.size();
    for (const auto& [ip, sender] : senders_) {
        totals.refused += sender.refused;
        // Counts only refusals still waiting to be mentioned, since note() resets the number with
        // each line it allows.
        totals.notShown += sender.notShown;
    }
    return totals;
}

std::vector<std::pair<std::string, std::uint64_t>> RefusalLog::senders() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::uint64_t>> result;
    result.reserve(order_.size());
    // note() enters an address in senders_ before order_, so the lookup finds it.
    for (const std::string& ip : order_) result.emplace_back(ip, senders_.at(ip).refused);
    return result;
}

std::string formatRefusalLine(const Refusal& refusal, std::string_view terminalName, std::uint64_t notShownBefore) {
    std::string line = formatLocalTime(refusal.at) + ' ' + refusal.senderIp;
    if (!terminalName.empty()) line += " [" + text::escapeText(terminalName, 60) + ']';
    line += " refused " + std::to_string(refusal.status) + ": " + text::printableLine(refusal.reason);
    if (notShownBefore > 0) line += " (and " + std::to_string(notShownBefore) + " more since the last line)";
    return line;
}

}  // namespace listener
