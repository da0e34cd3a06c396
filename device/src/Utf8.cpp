#include "device/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace device {

// Hand-written on purpose: nothing in our non-Qt stack decodes with
// replacement characters (std::codecvt is deprecated and throws, Boost.Locale
// would pull in ICU or iconv), and the transport must not depend on Qt.
std::string decodeUtf8Lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

    std::string text;
    text.reserve(bytes.size());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }

        // Length of the sequence and the allowed range of its second byte;
        // the narrowed ranges exclude overlong forms, surrogates and code
        // points above U+10FFFF (Unicode table 3-7).
        std::size_t length = 0;
        std::uint8_t secondMin = 0x80;
        std::uint8_t secondMax = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) secondMin = 0xA0;
            if (lead == 0xED) secondMax = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) secondMin = 0x90;
            if (lead == 0xF4) secondMax = 0x8F;
        } else {
            text += kReplacement;
            ++i;
            continue;
        }

        // Take continuation bytes while they fit; the first misfit ends the
        // maximal subpart, which becomes one replacement character, and is
        // looked at again as the start of what follows.
        std::size_t taken = 1;
        while (taken < length && i + taken < size) {
            const auto byte = static_cast<std::uint8_t>(bytes[i + taken]);
            const std::uint8_t low = taken == 1 ? secondMin : std::uint8_t{0x80};
            const std::uint8_t high = taken == 1 ? secondMax : std::uint8_t{0xBF};
            if (byte < low || byte > high) break;
            ++taken;
        }
        if (taken == length) {
            text.append(bytes.substr(i, length));
        } else {
            text += kReplacement;
        }
        i += taken;
    }
    return text;
}

}  // namespace device
