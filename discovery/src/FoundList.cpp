#include "discovery/FoundList.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace discovery {

std::optional<Ipv4> parseIpv4Text(const std::string& text)
{
    Ipv4 address = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
        unsigned value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == at || next - at > 3 || value > 255) return std::nullopt;
        at = next;
        address = address << 8 | value;
    }
    if (at != end) return std::nullopt;
    return address;
}

std::vector<FoundRow> foundList(const std::vector<ListedTerminal>& listed, const std::vector<Probe>& found,
                                const std::vector<Ipv4>& asked)
{
    std::map<Ipv4, const Probe*> answers;
    for (const Probe& probe : found) answers.emplace(probe.address, &probe);

    std::vector<FoundRow> rows;
    for (const ListedTerminal& terminal : listed) {
        FoundRow row{terminal.ip, terminal.name, terminal.password, kNotScanned, false};
        if (const std::optional<Ipv4> address = parseIpv4Text(terminal.ip)) {
            if (const auto answer = answers.find(*address); answer != answers.end()) {
                row.found = describeAnswer(answer->second->answer);
                row.answered = true;
                answers.erase(answer);
            } else if (std::binary_search(asked.begin(), asked.end(), *address)) {
                row.found = kNotFound;
            }
        }
        rows.push_back(std::move(row));
    }
    // What is left is new, in address order.
    for (const auto& [address, probe] : answers)
        rows.push_back({ipv4Text(address), {}, std::nullopt, describeAnswer(probe->answer), true});
    return rows;
}

}  // namespace discovery
