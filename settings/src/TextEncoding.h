#pragma once
// Byte-level text helpers for the settings file: UTF-8 checks, the legacy
// encodings a file may arrive in, and the Windows-style length limit.

#include <cstddef>
#include <string>
#include <string_view>

namespace settings::detail {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// UTF-16LE bytes (without their byte order mark) to UTF-8. Unpaired
// surrogates and a trailing odd byte become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);

// Bytes in the Chinese ANSI code page (GBK, code page 936) to UTF-8. Bytes
// that are not GBK become U+FFFD, so the conversion never fails.
std::string gbkToUtf8(std::string_view bytes);

// The longest prefix of a UTF-8 text that fits in maxUnits UTF-16 code units,
// counted as the Windows API counts characters. Never cuts a sequence apart.
std::string_view limitUtf16Units(std::string_view utf8, std::size_t maxUnits);

}  // namespace settings::detail
