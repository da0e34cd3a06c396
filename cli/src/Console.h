#pragma once
// Text from outside (a terminal's answer) made safe to print on a console.

#include <string>
#include <string_view>

namespace cli {

// Control characters other than tab and line breaks, which could move the
// cursor or recolour the console, are shown as \xNN instead.
std::string printable(std::string_view text);

// The same on one line: line breaks become blanks.
std::string printableLine(std::string_view text);

}  // namespace cli
