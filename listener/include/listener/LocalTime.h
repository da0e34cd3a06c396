#pragma once
// Local time with milliseconds, as the receiver prints and reports it.

#include "listener/Callback.h"

#include <string>

namespace listener {

// "HH:MM:SS.mmm"
std::string formatLocalTime(Clock::time_point at);
// "YYYY-MM-DD HH:MM:SS.mmm"
std::string formatLocalDateTime(Clock::time_point at);
// "YYYYMMDD-HHMMSS-mmm", for file names
std::string formatFileTimestamp(Clock::time_point at);

}  // namespace listener
