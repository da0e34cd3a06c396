#include "fleet/ListAdditions.h"

#include <unordered_map>

namespace fleet {

namespace {

std::string lineText(std::size_t line)
{
    return "第 " + std::to_string(line) + " 行";
}

}  // namespace

std::optional<std::size_t> findTerminal(const std::vector<Terminal>& list, std::string_view ip,
                                        std::optional<std::size_t> except)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != except && list[i].ip == ip) return i;
    }
    return std::nullopt;
}

std::string alreadyListedMessage(std::string_view ip, std::size_t row)
{
    return std::string(ip) + " 已在列表" + lineText(row + 1);
}

std::optional<std::string> appendTerminals(std::vector<Terminal>& list, const TerminalList& incoming)
{
    if (incoming.error) {
        return (incoming.error->line > 0 ? lineText(incoming.error->line) + "：" : std::string()) +
               incoming.error->message;
    }
    // The reader keeps a terminal named twice once; here that is refused.
    if (!incoming.duplicates.empty()) {
        const DuplicateTerminal& twice = incoming.duplicates.front();
        return twice.ip + " 在" + lineText(twice.firstLine) + "和" + lineText(twice.line) + "重复";
    }
    std::unordered_map<std::string_view, std::size_t> rows;
    for (std::size_t i = 0; i < list.size(); ++i) rows.emplace(list[i].ip, i);
    for (const Terminal& terminal : incoming.terminals) {
        if (const auto row = rows.find(terminal.ip); row != rows.end()) {
            const std::string message = alreadyListedMessage(terminal.ip, row->second);
            return terminal.line > 0 ? lineText(terminal.line) + "的 " + message : message;
        }
    }
    list.insert(list.end(), incoming.terminals.begin(), incoming.terminals.end());
    return std::nullopt;
}

}  // namespace fleet
