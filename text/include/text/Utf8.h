#pragma once
// UTF-8 at the byte level: one table of well-formed sequences (Unicode table
// 3-7: no overlong forms, no surrogates, nothing above U+10FFFF) and what is
// built on it.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The sequence that starts at bytes[at] (at < bytes.size()): its length when it
// is well-formed, otherwise the length of its maximal ill-formed subpart (at
// least 1), which a decoder replaces with one U+FFFD.
struct Utf8Sequence {
    std::size_t length;
    bool wellFormed;
};
Utf8Sequence utf8SequenceAt(std::string_view bytes, std::size_t at);

// The code point of one well-formed sequence, as utf8SequenceAt measured it.
char32_t utf8CodePoint(std::string_view sequence);

// True when all of the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// Returns `bytes` as well-formed UTF-8: every maximal ill-formed subsequence
// becomes one U+FFFD, the way the W3C/Unicode recommendation counts them.
std::string decodeUtf8Lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& out, char32_t codePoint);

// The longest prefix of a UTF-8 text that fits in maxUnits UTF-16 code units,
// counted as the Windows API counts characters (a stray byte is one unit).
// Never cuts a sequence apart.
std::string_view limitUtf16Units(std::string_view utf8, std::size_t maxUnits);

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace text
