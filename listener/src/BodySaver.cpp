#include "listener/BodySaver.h"

#include "text/FileBytes.h"
#include "listener/LocalTime.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace listener {

namespace {

constexpr int kMaxNameAttempts = 1000;

}  // namespace

BodySaver::BodySaver(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string BodySaver::addressForFileName(std::string_view senderIp) {
    std::string text;
    for (const char c : senderIp) {
        const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
        text += kept ? c : '-';
    }
    return text;
}

SaveOutcome BodySaver::prepare() const {
    std::error_code ec;
    if (std::filesystem::exists(folder_, ec) && !std::filesystem::is_directory(folder_, ec)) {
        return {true, {}, "not a folder: " + text::pathToUtf8(folder_)};
    }
    std::filesystem::create_directories(folder_, ec);
    if (ec) return {true, {}, "cannot create the folder " + text::pathToUtf8(folder_) + ": " + ec.message()};
    return {};
}

SaveOutcome BodySaver::save(Clock::time_point at, std::string_view senderIp, std::string_view body) {
    const std::string stem = formatFileTimestamp(at) + "_" + addressForFileName(senderIp) + "_";
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        char number[24];
        std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(++counter_));
        const std::filesystem::path file = folder_ / (stem + number + ".bin");
        std::error_code ec;
        // The counter makes names unique within a run; a file left by an
        // earlier run at the same millisecond is skipped, not replaced.
        if (std::filesystem::exists(file, ec)) continue;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        out.close();
        if (!out) return {true, file, "cannot write " + text::pathToUtf8(file)};
        return {false, file, {}};
    }
    return {true, {}, "no free file name in " + text::pathToUtf8(folder_)};
}

}  // namespace listener
