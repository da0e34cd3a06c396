#include "discovery/AddressRanges.h"

#include "discovery/ScanWording.h"

#include "device/DeviceAddress.h"

#include <algorithm>
#include <charconv>

namespace discovery {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

using Says = Refusal::Says;

RangeReading refused(RangeProblem problem, Says says, std::string_view subject)
{
    RangeReading reading;
    reading.problem = problem;
    reading.refusal = {says, std::string(subject), 0};
    reading.message = refusalText(reading.refusal, Wording::English);
    return reading;
}

// An address with the problem it has; `whole` is the text the message names.
struct AddressPart {
    Ipv4 address = 0;
    std::optional<RangeReading> problem;
};

AddressPart readIpv4(std::string_view part, std::string_view whole)
{
    const device::DeviceAddressReading reading = device::readDeviceAddress(part);
    if (reading.problem == device::AddressProblem::InvalidIp)
        return {0, refused(RangeProblem::InvalidIp, Says::InvalidIp, whole)};
    if (!reading.address)
        return {0, refused(RangeProblem::Unreadable, Says::NoAddress, whole)};
    if (reading.address->kind != device::AddressKind::Ipv4)
        return {0, refused(RangeProblem::NotIpv4, Says::NotIpv4, whole)};
    const std::string& canonical = reading.address->canonical;
    Ipv4 address = 0;
    const char* at = canonical.data();
    const char* end = at + canonical.size();
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        at = std::from_chars(at, end, value).ptr + 1;
        address = address << 8 | value;
    }
    return {address, std::nullopt};
}

// Plain ASCII digits only, at most `maxDigits` of them.
std::optional<unsigned> readNumber(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

RangeReading readBlock(std::string_view text, std::size_t slash)
{
    const AddressPart base = readIpv4(trimmed(text.substr(0, slash)), text);
    if (base.problem) return *base.problem;
    const std::optional<unsigned> prefix = readNumber(trimmed(text.substr(slash + 1)), 2);
    if (!prefix || *prefix > 32) return refused(RangeProblem::Unreadable, Says::BadPrefix, text);
    if (*prefix < 16) {
        return refused(RangeProblem::PrefixTooShort, Says::PrefixTooShort, text);
    }
    const Ipv4 mask = prefixMask(static_cast<int>(*prefix));
    AddressRange range{base.address & mask, (base.address & mask) | ~mask, std::string(text)};
    // A /31 or /32 has no network or broadcast address to leave out.
    if (*prefix <= 30) {
        ++range.first;
        --range.last;
    }
    return {range, RangeProblem::None, {}, {}};
}

RangeReading readSpan(std::string_view text, std::size_t dash)
{
    const AddressPart first = readIpv4(trimmed(text.substr(0, dash)), text);
    if (first.problem) return *first.problem;
    const std::string_view end = trimmed(text.substr(dash + 1));
    Ipv4 last = 0;
    if (end.empty()) return refused(RangeProblem::Unreadable, Says::NoEnd, text);
    if (end.find_first_not_of("0123456789") == std::string_view::npos) {
        // "192.168.1.20-60": only the last part is given.
        const std::optional<unsigned> lastPart = readNumber(end, 3);
        if (!lastPart || *lastPart > 255) return refused(RangeProblem::InvalidIp, Says::InvalidIp, text);
        last = (first.address & 0xFFFFFF00) | *lastPart;
    } else {
        const AddressPart to = readIpv4(end, text);
        if (to.problem) return *to.problem;
        last = to.address;
    }
    if (last < first.address) return refused(RangeProblem::Reversed, Says::Reversed, text);
    if (last - first.address >= kMaxAddresses) {
        return refused(RangeProblem::TooMany, Says::RangeTooLarge, text);
    }
    return {AddressRange{first.address, last, std::string(text)}, RangeProblem::None, {}, {}};
}

}  // namespace

RangeReading readAddressRange(std::string_view text)
{
    text = trimmed(text);
    if (text.empty()) return refused(RangeProblem::Unreadable, Says::EmptyRange, {});
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) return readBlock(text, slash);
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) return readSpan(text, dash);
    const AddressPart single = readIpv4(text, text);
    if (single.problem) return *single.problem;
    return {AddressRange{single.address, single.address, std::string(text)}, RangeProblem::None, {}, {}};
}

ScanPlan planScan(const std::vector<std::string>& texts, const PlanRules& rules)
{
    std::vector<AddressRange> ranges;
    for (const std::string& text : texts) {
        RangeReading reading = readAddressRange(text);
        if (!reading.range) {
            ScanPlan plan;
            plan.problem = reading.problem;
            plan.refusal = std::move(reading.refusal);
            plan.message = std::move(reading.message);
            return plan;
        }
        ranges.push_back(std::move(*reading.range));
    }
    return planScan(std::move(ranges), rules);
}

ScanPlan planScan(std::vector<AddressRange> ranges, const PlanRules& rules)
{
    ScanPlan plan;
    const auto refuse = [&plan](RangeProblem problem, Refusal refusal) {
        plan.addresses.clear();
        plan.problem = problem;
        plan.refusal = std::move(refusal);
        plan.message = refusalText(plan.refusal, Wording::English);
        return std::move(plan);
    };
    std::size_t total = 0;
    for (const AddressRange& range : ranges) {
        if (!rules.allowPublic && !isPrivateRange(range.first, range.last)) {
            return refuse(RangeProblem::Public, {Says::Public, range.label, 0});
        }
        total += std::size_t{range.last - range.first} + 1;
        // Overlapping ranges count once, but no list is made of millions.
        if (total > 16 * kMaxAddresses) break;
    }
    if (total <= 16 * kMaxAddresses) {
        plan.addresses.reserve(total);
        for (const AddressRange& range : ranges) {
            for (Ipv4 address = range.first;; ++address) {
                plan.addresses.push_back(address);
                if (address == range.last) break;
            }
        }
        std::sort(plan.addresses.begin(), plan.addresses.end());
        plan.addresses.erase(std::unique(plan.addresses.begin(), plan.addresses.end()), plan.addresses.end());
        std::vector<Ipv4> own = rules.leftOut;
        std::sort(own.begin(), own.end());
        std::erase_if(plan.addresses,
                      [&own](Ipv4 address) { return std::binary_search(own.begin(), own.end(), address); });
    }
    if (total > 16 * kMaxAddresses || plan.addresses.size() > kMaxAddresses) {
        if (total > 16 * kMaxAddresses) return refuse(RangeProblem::TooMany, {Says::TooManyAtLeast, {}, total});
        return refuse(RangeProblem::TooMany, {Says::TooMany, {}, plan.addresses.size()});
    }
    plan.ranges = std::move(ranges);
    return plan;
}

}  // namespace discovery
