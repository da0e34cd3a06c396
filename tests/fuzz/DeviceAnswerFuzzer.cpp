// The terminal's answer as it arrives on the socket, through the reading code
// every request uses. The first byte picks the method and how many bytes each
// read delivers, so that every split of the answer gets tried; the rest is
// what the terminal sends before it closes.

#include "FuzzCheck.h"
#include "device/DeviceRequest.h"
#include "text/Utf8.h"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const device::Method method = (data[0] & 1) ? device::Method::Put : device::Method::Post;
    const std::size_t chunk = 1 + (data[0] >> 1);  // 1 to 128 bytes a read
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);

    std::size_t sent = 0;
    const device::RequestOutcome outcome =
        device::readDeviceAnswer(method, [&](std::string& pending) -> boost::system::error_code {
            if (sent == answer.size()) return boost::asio::error::eof;
            const std::size_t n = std::min(chunk, answer.size() - sent);
            pending.append(answer.substr(sent, n));
            sent += n;
            return {};
        });

    // A failure always says why, a success never does, and only a success has text.
    FUZZ_CHECK(outcome.failed != outcome.failureMessage.empty());
    FUZZ_CHECK(outcome.failed == (outcome.failureKind != device::FailureKind::None));
    FUZZ_CHECK(!outcome.failed || outcome.responseText.empty());
    FUZZ_CHECK(!outcome.failed || outcome.answerDoubt == device::AnswerDoubt::None);
    // At most the answer limit is kept: decoding may widen each byte to a
    // three-byte character, never more.
    FUZZ_CHECK(outcome.responseText.size() <= 3 * device::kAnswerLimit);
    // Both go to the window as they are: they must be well-formed text.
    FUZZ_CHECK(text::isValidUtf8(outcome.responseText));
    FUZZ_CHECK(text::isValidUtf8(outcome.failureMessage));
    return 0;
}
