#pragma once
// Saves each callback's body as a file of its own. The name is made only of
// the time, the sender's address and a counter, never of anything in the
// request, so a sender cannot choose where a file goes or what it is called.

#include "listener/Callback.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace listener {

struct SaveOutcome {
    bool failed = false;
    std::filesystem::path file;  // the file written
    std::string errorText;
};

class BodySaver {
public:
    explicit BodySaver(std::filesystem::path folder);

    // Creates the folder when missing; a failure text when it cannot.
    SaveOutcome prepare() const;
    // Writes `body` to "YYYYMMDD-HHMMSS-mmm_SENDER_NNNNNN.bin" in the folder;
    // never replaces an existing file.
    SaveOutcome save(Clock::time_point at, std::string_view senderIp, std::string_view body);

    // The file name part that stands for an address: letters, digits and dots
    // kept, anything else (the colons of IPv6) as "-".
    static std::string addressForFileName(std::string_view senderIp);

private:
    std::filesystem::path folder_;
    std::atomic<std::uint64_t> counter_{0};
};

}  // namespace listener
