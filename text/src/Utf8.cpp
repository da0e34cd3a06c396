#include "text/Utf8.h"

#include <cstdint>

namespace text {

// Hand-written on purpose: nothing in our non-Qt stack decodes with
// replacement characters (std::codecvt is deprecated and throws, Boost.Locale
// would pull in ICU or iconv), and the transport must not depend on Qt.
Utf8Sequence utf8SequenceAt(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    if (lead < 0x80)
        return {1, true};

    // Length of the sequence and the allowed range of its second byte; the
    // narrowed ranges exclude overlong forms, surrogates and code points above
    // U+10FFFF.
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
        return {1, false};
    }

    // Take continuation bytes while they fit; the first misfit ends the
    // maximal subpart and is looked at again as the start of what follows.
    std::size_t taken = 1;
    while (taken < length && at + taken < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + taken]);
        const std::uint8_t low = taken == 1 ? secondMin : std::uint8_t{0x80};
        const std::uint8_t high = taken == 1 ? secondMax : std::uint8_t{0xBF};
        if (byte < low || byte > high)
            break;
        ++taken;
    }
    return {taken, taken == length};
}

char32_t utf8CodePoint(std::string_view sequence)
{
    static constexpr std::uint8_t kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t cp = static_cast<std::uint8_t>(sequence[0]) & kLeadBits[sequence.size() - 1];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        cp = (cp << 6) | (static_cast<std::uint8_t>(sequence[i]) & 0x3Fu);
    return static_cast<char32_t>(cp);
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(bytes, i);
        if (!sequence.wellFormed)
            return false;
        i += sequence.length;
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(bytes, i);
        if (sequence.wellFormed)
            text.append(bytes.substr(i, sequence.length));
        else
            text += kReplacementCharacter;
        i += sequence.length;
    }
    return text;
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    const auto cp = static_cast<std::uint32_t>(codePoint);
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string_view limitUtf16Units(std::string_view utf8, std::size_t maxUnits)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Utf8Sequence sequence = utf8SequenceAt(utf8, i);
        const std::size_t length = sequence.wellFormed ? sequence.length : 1;
        const std::size_t needed = length == 4 ? 2 : 1;
        if (units + needed > maxUnits)
            break;
        units += needed;
        i += length;
    }
    return utf8.substr(0, i);
}

}  // namespace text
