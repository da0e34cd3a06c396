#include "text/IntegerConversion.h"

#include <limits>

namespace text {

namespace {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> tryParseInteger(std::string_view text)
{
    std::size_t i = 0;
    // Only spaces count as leading blanks; tabs and line breaks are refused.
    while (i < text.size() && text[i] == ' ') ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (i == text.size()) return std::nullopt;  // empty, sign only or prefix only

    if (hex) {
        // Accumulate unsigned; more than 32 significant bits is a refusal, and
        // the 32 bits are then read as a two's-complement pattern.
        std::uint32_t value = 0;
        for (; i < text.size(); ++i) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0) return std::nullopt;
            if (value > 0x0FFFFFFFu) return std::nullopt;
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        if (negative) value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    // Decimal: the magnitude may reach 2^31 only for a negative number.
    const std::uint64_t limit = negative
        ? static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1
        : static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > limit) return std::nullopt;
    }
    if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    return static_cast<std::int32_t>(magnitude);
}

std::int32_t parseIntegerOrThrow(const std::string& text)
{
    if (const auto value = tryParseInteger(text)) return *value;
    throw ConvertError("''" + text + "'' is not a valid integer value");
}

}  // namespace text
