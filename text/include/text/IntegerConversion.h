#pragma once
// Whole-number text as the heartbeat interval and the settings switches read it:
// leading blanks, an optional sign, then decimal digits within signed 32 bits,
// or hexadecimal digits behind "$", "x", "X", "0x" or "0X" read as a signed
// 32-bit pattern. Nothing may follow the digits.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace text {

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::optional<std::int32_t> tryParseInteger(std::string_view text);

// Throws ConvertError("''<text>'' is not a valid integer value") on refusal.
std::int32_t parseIntegerOrThrow(const std::string& text);

}  // namespace text
