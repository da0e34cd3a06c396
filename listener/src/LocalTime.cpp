/*
 * Turns a clock time into local-time text with milliseconds, in three layouts: time only, date and
 * time, and a form for file names. All three go through localParts, which splits off the
 * milliseconds before the C library converts the whole seconds.
 */
#include "listener/LocalTime.h"

#include <cstdio>
#include <ctime>

namespace listener {

namespace {

struct LocalParts {
    std::tm tm{};
    int milliseconds = 0;
};

LocalParts localParts(Clock::time_point at) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    auto milliseconds = (sinceEpoch - seconds).count();
    // duration_cast truncates toward zero, so a time before the epoch leaves a negative remainder:
    // -1500 ms splits into -1 s and -500 ms, and becomes -2 s and 500 ms.
    if (milliseconds < 0) {
        milliseconds += 1000;
        seconds -= std::chrono::seconds(1);
    }
    const std::time_t time = static_cast<std::time_t>(seconds.count());
    LocalParts parts;
    parts.milliseconds = static_cast<int>(milliseconds);
#ifdef _WIN32
    localtime_s(&parts.tm, &time);
#else
    localtime_r(&time, &parts.tm);
#endif
    return parts;
}

}  // namespace

std::string formatLocalTime(Clock::time_point at) {
    const LocalParts p = localParts(at);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec,
                  p.milliseconds);
    return text;
}

std::string formatLocalDateTime(Clock::time_point at) {
    const LocalParts p = localParts(at);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.tm.tm_year + 1900,
                  p.tm.tm_mon + 1, p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, p.milliseconds);
    return text;
}

std::string formatFileTimestamp(Clock::time_point at) {
    const LocalParts p = localParts(at);
    char text[48];
    // No colons here, as Windows forbids them in file names; the zero-padded fields, largest unit
    // first, make names sort by local time.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", p.tm.tm_year + 1900, p.tm.tm_mon + 1,
                  p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, p.milliseconds);
    return text;
}

}  // namespace listener
