#pragma once
// The terminal list a scan produces: one row per host that opened the port,
// or, merged into a list the installer already has, that list's rows with
// their names and passwords kept, the new hosts added after them, and the
// listed terminals that did not answer marked instead of dropped.

#include "discovery/Ipv4.h"
#include "discovery/PortScan.h"

#include <optional>
#include <string>
#include <vector>

namespace discovery {

// A row of the list that is merged: its address as the list reader gives it
// (canonical IPv4, or a host name as written).
struct ListedTerminal {
    std::string ip;
    std::string name;
    std::optional<std::string> password;
};

inline constexpr const char* kNotFound = "not found";
inline constexpr const char* kNotScanned = "not scanned";

struct FoundRow {
    std::string ip;
    std::string name;
    std::optional<std::string> password;
    // describeAnswer() of the host's answer; kNotFound for a listed address
    // that was asked and did not open; kNotScanned for one outside the ranges
    // (or not reached before the scan was stopped) and for host names.
    std::string found;
    bool answered = false;
};

// `asked`: the addresses whose probe ended (not cancelled), ascending.
std::vector<FoundRow> foundList(const std::vector<ListedTerminal>& listed, const std::vector<Probe>& found,
                                const std::vector<Ipv4>& asked);

// The address of "192.168.1.21"; nullopt for anything else.
std::optional<Ipv4> parseIpv4Text(const std::string& text);

}  // namespace discovery
