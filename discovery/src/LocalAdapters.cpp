#include "discovery/LocalAdapters.h"

#include <algorithm>
#include <memory>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace discovery {

namespace {

#ifdef _WIN32

std::string utf8(const wchar_t* wide)
{
    if (!wide) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string text(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

std::vector<LocalAdapter> listAdapters()
{
    std::vector<LocalAdapter> adapters;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list can grow between the call that sizes it and the one that fills it.
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer = std::make_unique<unsigned char[]>(size);
        result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (result != NO_ERROR) return adapters;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter; adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const SOCKADDR* socketAddress = unicast->Address.lpSockaddr;
            if (!socketAddress || socketAddress->sa_family != AF_INET) continue;
            LocalAdapter entry;
            entry.name = utf8(adapter->FriendlyName);
            entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(socketAddress)->sin_addr.s_addr);
            entry.prefixLength = std::min<int>(unicast->OnLinkPrefixLength, 32);
            entry.up = adapter->OperStatus == IfOperStatusUp;
            entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            adapters.push_back(std::move(entry));
        }
    }
    return adapters;
}

#else

int prefixLengthOf(const sockaddr* netmask)
{
    if (!netmask || netmask->sa_family != AF_INET) return 32;
    const Ipv4 mask = ntohl(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
    int length = 0;
    while (length < 32 && (mask & (Ipv4{1} << (31 - length)))) ++length;
    return length;
}

std::vector<LocalAdapter> listAdapters()
{
    std::vector<LocalAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        LocalAdapter adapter;
        adapter.name = entry->ifa_name ? entry->ifa_name : "";
        adapter.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        adapter.prefixLength = prefixLengthOf(entry->ifa_netmask);
        adapter.up = (entry->ifa_flags & IFF_UP) != 0;
        adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        adapters.push_back(std::move(adapter));
    }
    freeifaddrs(list);
    return adapters;
}

#endif

}  // namespace

std::vector<LocalAdapter> localAdapters()
{
    return listAdapters();
}

std::vector<Ipv4> adapterAddresses(const std::vector<LocalAdapter>& adapters)
{
    std::vector<Ipv4> addresses;
    for (const LocalAdapter& adapter : adapters) addresses.push_back(adapter.address);
    return addresses;
}

std::vector<AddressRange> adapterRanges(const std::vector<LocalAdapter>& adapters)
{
    std::vector<AddressRange> ranges;
    for (const LocalAdapter& adapter : adapters) {
        if (!adapter.up || adapter.loopback) continue;
        const int prefix = std::clamp(adapter.prefixLength, 0, 32);
        const Ipv4 mask = prefixMask(prefix);
        const Ipv4 network = adapter.address & mask;
        const std::string subnet = ipv4Text(network) + "/" + std::to_string(prefix);
        AddressRange range{network, network | ~mask, subnet + " (" + adapter.name + ")"};
        if (prefix <= 30) {
            ++range.first;
            --range.last;
        }
        if (prefix < kWidestAdapterPrefix) {
            const Ipv4 capMask = prefixMask(kWidestAdapterPrefix);
            const Ipv4 block = adapter.address & capMask;
            range.first = std::max(range.first, block);
            range.last = std::min(range.last, block | ~capMask);
            range.label = ipv4Text(block) + "/" + std::to_string(kWidestAdapterPrefix) + " of " + range.label;
        }
        // Two addresses on one subnet (or one /22 of it) give one range.
        const bool alreadyListed = std::any_of(ranges.begin(), ranges.end(), [&](const AddressRange& listed) {
            return listed.first == range.first && listed.last == range.last;
        });
        if (!alreadyListed) ranges.push_back(std::move(range));
    }
    return ranges;
}

}  // namespace discovery
