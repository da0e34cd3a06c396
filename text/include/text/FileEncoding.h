#pragma once
// The encodings text files from other programs arrive in (a settings file
// edited by hand, a list saved from a spreadsheet), turned into UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

enum class FileEncoding {
    Utf8,         // no byte order mark
    Utf8WithBom,  // the mark is not part of the text
    Utf16le,      // with its byte order mark
    Utf16be,      // with its byte order mark
    Gbk,          // the Chinese ANSI code page (936), which older Windows tools write
};

struct DecodedFile {
    std::string text;  // UTF-8, without any byte order mark
    FileEncoding encoding;
};

// Reads the bytes of a file: a UTF-8, UTF-16LE or UTF-16BE byte order mark decides;
// without one, bytes that are valid UTF-8 are UTF-8 and anything else is GBK.
// Never fails: what cannot be decoded becomes U+FFFD (in a file marked as
// UTF-8, one per maximal ill-formed subsequence).
DecodedFile decodeFileBytes(std::string_view bytes);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16leBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16beBom = "\xFE\xFF";

// UTF-16LE bytes (without their byte order mark) to UTF-8. Unpaired
// surrogates and a trailing odd byte become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);
// The same for UTF-16BE bytes.
std::string utf16beToUtf8(std::string_view bytes);

// Bytes in the Chinese ANSI code page (GBK, code page 936) to UTF-8. Bytes
// that are not GBK become U+FFFD, so the conversion never fails.
std::string gbkToUtf8(std::string_view bytes);

// The longest start of `bytes`, at most `maxBytes` long, as UTF-8 when it is
// GBK text: whole GBK characters (one byte below 0x80, or a lead 0x81-0xFE
// and a trail 0x40-0xFE but 0x7F), each a character of the code page and none
// from its user-defined area. nullopt when the bytes are not GBK text, so
// that other binary is never shown as made-up Chinese.
std::optional<std::string> gbkTextToUtf8(std::string_view bytes,
                                         std::size_t maxBytes = std::string_view::npos);

}  // namespace text
