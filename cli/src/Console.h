#pragma once
// The console escaper lives in text; the cli's own names for it.

#include "text/ConsoleText.h"

namespace cli {

using text::printable;
using text::printableLine;

}  // namespace cli
