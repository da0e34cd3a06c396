#include "discovery/ScanWording.h"

#include "device/DeviceAddress.h"

#include <cstdio>

namespace discovery {

namespace {

using Says = Refusal::Says;

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string englishRefusal(const Refusal& refusal)
{
    const std::string quoted = "\"" + refusal.subject + "\"";
    switch (refusal.says) {
    case Says::Nothing: return {};
    case Says::EmptyRange: return "an empty range";
    case Says::NoAddress: return quoted + " is no address or range";
    case Says::InvalidIp: return quoted + ": " + device::kInvalidIpAddress;
    case Says::NotIpv4: return quoted + " is not an IPv4 address; only IPv4 is scanned";
    case Says::BadPrefix: return quoted + ": the prefix is no number 16 to 32";
    case Says::PrefixTooShort: return quoted + ": a block is /16 to /32 (at most 65,536 addresses)";
    case Says::NoEnd: return quoted + " has no end";
    case Says::Reversed: return quoted + " ends before it starts";
    case Says::RangeTooLarge: return quoted + " holds more than 65,536 addresses";
    case Says::Public: return quoted + " is outside the private networks (" + kPrivateNetworksText + ")";
    case Says::TooMany:
        return "the ranges hold " + std::to_string(refusal.count) + " addresses; one scan covers at most 65,536";
    case Says::TooManyAtLeast:
        return "the ranges hold " + std::to_string(refusal.count) +
               " addresses or more; one scan covers at most 65,536";
    case Says::NoAdapterSubnet:
        return "no range given, and no adapter of this computer that is up has a private IPv4 subnet; name the "
               "ranges to scan";
    }
    return {};
}

std::string chineseRefusal(const Refusal& refusal)
{
    const std::string quoted = "“" + refusal.subject + "”";
    switch (refusal.says) {
    case Says::Nothing: return {};
    case Says::EmptyRange: return "地址段为空";
    case Says::NoAddress: return quoted + " 不是地址或地址段";
    case Says::InvalidIp: return quoted + "：IP 地址无效";
    case Says::NotIpv4: return quoted + " 不是 IPv4 地址，只扫描 IPv4";
    case Says::BadPrefix: return quoted + "：斜杠后应为 16 到 32 的数字";
    case Says::PrefixTooShort: return quoted + "：网段须为 /16 到 /32（最多 65,536 个地址）";
    case Says::NoEnd: return quoted + " 缺少结束地址";
    case Says::Reversed: return quoted + " 的结束地址在起始地址之前";
    case Says::RangeTooLarge: return quoted + " 超过 65,536 个地址";
    case Says::Public:
        return quoted + " 不在内网地址范围内（10/8、172.16/12、192.168/16、169.254/16 和 127/8）";
    case Says::TooMany:
        return "地址段共 " + std::to_string(refusal.count) + " 个地址，一次最多扫描 65,536 个";
    case Says::TooManyAtLeast:
        return "地址段至少有 " + std::to_string(refusal.count) + " 个地址，一次最多扫描 65,536 个";
    case Says::NoAdapterSubnet: return "未填写地址段，本机也没有已连接的内网网卡；请填写要扫描的地址段";
    }
    return {};
}

}  // namespace

std::string refusalText(const Refusal& refusal, Wording wording)
{
    return wording == Wording::English ? englishRefusal(refusal) : chineseRefusal(refusal);
}

std::string planLine(const ScanPlan& plan, const ScanOptions& options, Wording wording)
{
    const std::string timeout = secondsText(static_cast<double>(options.connectTimeout.count()) / 1000.0);
    if (wording == Wording::English) {
        return counted(plan.ranges.size(), "range", "ranges") + ", " +
               counted(plan.addresses.size(), "address", "addresses") + ", port " + std::to_string(options.port) +
               ", " + std::to_string(options.parallel) + " at once, at most " + timeout + " each";
    }
    return std::to_string(plan.ranges.size()) + " 个地址段，" + std::to_string(plan.addresses.size()) +
           " 个地址，端口 " + std::to_string(options.port) + "，同时 " + std::to_string(options.parallel) +
           " 个，每个最多等 " + timeout;
}

std::string adapterSubnetsHeading(Wording wording)
{
    return wording == Wording::English ? "The subnets of this computer's adapters:" : "本机网卡的网段：";
}

std::string publicSubnetLeftOutText(const std::string& label, Wording wording)
{
    if (wording == Wording::English) return label + " is outside the private networks; it is not scanned";
    return label + " 不在内网地址范围内，不扫描";
}

std::string progressLine(const ScanProgress& progress, double seconds, Wording wording)
{
    if (wording == Wording::English) {
        return std::to_string(progress.done) + "/" + std::to_string(progress.total) + " addresses, " +
               std::to_string(progress.found) + " found, " + secondsText(seconds);
    }
    return "已扫描 " + std::to_string(progress.done) + " / " + std::to_string(progress.total) + " · 找到 " +
           std::to_string(progress.found) + " 台 · 用时 " + secondsText(seconds);
}

std::string summaryLine(std::size_t found, std::size_t scanned, std::uint16_t port, double seconds, Wording wording)
{
    if (wording == Wording::English) {
        return counted(found, "host", "hosts") + " answered on port " + std::to_string(port) + " (" +
               counted(scanned, "address", "addresses") + " scanned in " + secondsText(seconds) + ")";
    }
    return "端口 " + std::to_string(port) + " 有 " + std::to_string(found) + " 台应答（扫描 " +
           std::to_string(scanned) + " 个地址，用时 " + secondsText(seconds) + "）";
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown + " s";
}

}  // namespace discovery
