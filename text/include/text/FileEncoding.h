#pragma once
// The encodings text files from other programs arrive in (a settings file
// edited by hand, a list saved from a spreadsheet), turned into UTF-8.

#include <string>
#include <string_view>

namespace text {

enum class FileEncoding {
    Utf8,         // no byte order mark
    Utf8WithBom,  // the mark is not part of the text
    Utf16le,      // with its byte order mark
    Gbk,          // the Chinese ANSI code page (936), which older Windows tools write
};

struct DecodedFile {
    std::string text;  // UTF-8, without any byte order mark
    FileEncoding encoding;
};

// Reads the bytes of a file: a UTF-8 or UTF-16LE byte order mark decides;
// without one, bytes that are valid UTF-8 are UTF-8 and anything else is GBK.
// Never fails: what cannot be decoded becomes U+FFFD (in a file marked as
// UTF-8, one per maximal ill-formed subsequence).
DecodedFile decodeFileBytes(std::string_view bytes);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16leBom = "\xFF\xFE";

// UTF-16LE bytes (without their byte order mark) to UTF-8. Unpaired
// surrogates and a trailing odd byte become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);

// Bytes in the Chinese ANSI code page (GBK, code page 936) to UTF-8. Bytes
// that are not GBK become U+FFFD, so the conversion never fails.
std::string gbkToUtf8(std::string_view bytes);

}  // namespace text
