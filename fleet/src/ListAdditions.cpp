#include "fleet/ListAdditions.h"

#include <algorithm>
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

std::string inputErrorText(const InputError& error)
{
    const std::string& message = error.chineseMessage.empty() ? error.message : error.chineseMessage;
    return error.line > 0 ? lineText(error.line) + "：" + message : message;
}

namespace {

// Where each of the list's other columns is among the incoming ones.
std::vector<std::optional<std::size_t>> otherColumnMap(const ListColumns& listColumns, const ListColumns& incoming)
{
    const std::vector<std::string> wanted = listColumns.otherHeaders();
    const std::vector<std::string> given = incoming.otherHeaders();
    std::vector<std::optional<std::size_t>> map;
    for (const std::string& header : wanted) {
        const auto found = header.empty() ? given.end() : std::find(given.begin(), given.end(), header);
        map.push_back(found == given.end() ? std::nullopt : std::optional<std::size_t>(found - given.begin()));
    }
    return map;
}

// "第 4、7、9 行", the first few of them.
std::string linesText(const std::vector<std::size_t>& lines)
{
    constexpr std::size_t kShown = 10;
    std::string text = "第 ";
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) text += (i ? "、" : "") + std::to_string(lines[i]);
    text += " 行";
    if (lines.size() > kShown) text += "等";
    return text;
}

}  // namespace

Addition addNewTerminals(std::vector<Terminal>& list, const ListColumns& listColumns, const TerminalList& incoming)
{
    Addition addition;
    if (incoming.error) {
        addition.refusal = inputErrorText(*incoming.error);
        return addition;
    }
    for (const DuplicateTerminal& twice : incoming.duplicates)
        addition.skipped.push_back({twice.ip, twice.line, std::nullopt, twice.firstLine});
    std::unordered_map<std::string, std::size_t> rows;
    for (std::size_t i = 0; i < list.size(); ++i) rows.emplace(list[i].ip, i);
    const std::vector<std::optional<std::size_t>> columnMap = otherColumnMap(listColumns, incoming.columns);
    for (const Terminal& terminal : incoming.terminals) {
        if (const auto row = rows.find(terminal.ip); row != rows.end()) {
            addition.skipped.push_back({terminal.ip, terminal.line, row->second, 0});
            continue;
        }
        Terminal added = terminal;
        added.otherFields.clear();
        for (const std::optional<std::size_t>& from : columnMap)
            added.otherFields.push_back(from && *from < terminal.otherFields.size() ? terminal.otherFields[*from] : "");
        rows.emplace(added.ip, list.size());
        list.push_back(std::move(added));
        ++addition.added;
    }
    std::sort(addition.skipped.begin(), addition.skipped.end(),
              [](const SkippedRow& a, const SkippedRow& b) { return a.line < b.line; });
    return addition;
}

std::string additionSummary(const Addition& addition)
{
    if (addition.refusal) return *addition.refusal;
    std::string text = "已添加 " + std::to_string(addition.added) + " 台终端";
    std::vector<std::size_t> listed, twice;
    std::size_t withoutLine = 0;
    for (const SkippedRow& skipped : addition.skipped) {
        if (skipped.line == 0) ++withoutLine;
        else (skipped.listedRow ? listed : twice).push_back(skipped.line);
    }
    if (!listed.empty())
        text += "；跳过 " + std::to_string(listed.size()) + " 行（地址已在列表中）：" + linesText(listed);
    if (withoutLine > 0) text += "；跳过 " + std::to_string(withoutLine) + " 个已在列表中的地址";
    if (!twice.empty())
        text += "；跳过 " + std::to_string(twice.size()) + " 行（与前面的行地址相同）：" + linesText(twice);
    return text + "。";
}

std::optional<std::string> appendTerminals(std::vector<Terminal>& list, const TerminalList& incoming)
{
    if (incoming.error) return inputErrorText(*incoming.error);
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
