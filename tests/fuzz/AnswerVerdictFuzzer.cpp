// The verdict read from a terminal's answer, and the window's log entry made
// from it. The input is the decoded body as the device client hands it on.

#include "FuzzCheck.h"
#include "commands/SettingCommands.h"
#include "text/Utf8.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body = text::decodeUtf8Lossy(
        std::string_view(reinterpret_cast<const char*>(data), size));
    const commands::AnswerVerdict answer = commands::judgeAnswer(body);

    FUZZ_CHECK((answer.verdict == commands::Verdict::Failed) == body.empty());
    FUZZ_CHECK(answer.terminalMessage.empty() || answer.verdict == commands::Verdict::Refused);
    FUZZ_CHECK(text::isValidUtf8(answer.terminalMessage));

    // Ok only for a well-formed object whose "success" is true.
    if (answer.verdict == commands::Verdict::Ok) {
        const auto document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
        FUZZ_CHECK(document.is_object() && document.contains("success") && document["success"] == true);
    }

    // The window's entry says "failed" exactly for a refusal.
    const std::string entry = commands::logEntryFor(body, "x");
    if (!body.empty()) {
        FUZZ_CHECK(entry == body + "\r\nx" + (answer.verdict == commands::Verdict::Refused
                                                 ? commands::msgSetRefused
                                                 : commands::msgSetOk));
    }
    return 0;
}
