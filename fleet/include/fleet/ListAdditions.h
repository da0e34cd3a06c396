#pragma once
// Adding terminals to a list being edited (pasted rows, an imported file,
// an address range): each terminal once by its canonical address, and a
// refused addition adds nothing at all.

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

// Appends what a reader gave after the list's terminals, or returns why
// nothing was added: the reader's error (with its line), a terminal the list
// holds already, or one the incoming rows name twice.
std::optional<std::string> appendTerminals(std::vector<Terminal>& list, const TerminalList& incoming);

}  // namespace fleet
