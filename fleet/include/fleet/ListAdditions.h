#pragma once
// Adding terminals to a list being edited (pasted rows, an imported file,
// an address range, a scan): each terminal once by its canonical address.
// Rows naming a listed terminal are skipped and counted; a refused addition
// (a row the reader could not read) adds nothing at all.

#include "fleet/TerminalList.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

// The index of the terminal of `list` at address `ip` (as Terminal::ip
// keeps it), other than `except`.
std::optional<std::size_t> findTerminal(const std::vector<Terminal>& list, std::string_view ip,
                                        std::optional<std::size_t> except = std::nullopt);

// "192.168.1.21 已在列表第 3 行": `row` counts the list's rows from 0.
std::string alreadyListedMessage(std::string_view ip, std::size_t row);

// A row left out because its address is listed already.
struct SkippedRow {
    std::string ip;
    std::size_t line = 0;  // the incoming row's line; 0: it has none (a range, a scan)
    // The list's row (from 0) holding the address, or for a row the incoming
    // text names twice, unset (its first line is `firstLine`).
    std::optional<std::size_t> listedRow;
    std::size_t firstLine = 0;
};

struct Addition {
    std::optional<std::string> refusal;  // set: nothing was added
    std::size_t added = 0;
    std::vector<SkippedRow> skipped;
};

// Appends the terminals of `incoming` that `list` does not hold. Their
// other columns are matched to the list's (`listColumns`) by header; those
// the list has not are left out.
Addition addNewTerminals(std::vector<Terminal>& list, const ListColumns& listColumns, const TerminalList& incoming);

// "已添加 3 台终端；跳过 2 行（地址已在列表中）：第 4、7 行" for the user.
std::string additionSummary(const Addition& addition);

// The reader's error for the window: "第 3 行：…".
std::string inputErrorText(const InputError& error);

// Appends what a reader gave after the list's terminals, or returns why
// nothing was added: the reader's error (with its line), a terminal the list
// holds already, or one the incoming rows name twice.
std::optional<std::string> appendTerminals(std::vector<Terminal>& list, const TerminalList& incoming);

}  // namespace fleet
