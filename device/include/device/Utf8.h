#pragma once
// Decoding of the terminal's answer bytes into text.

#include <string>
#include <string_view>

namespace device {

// Returns `bytes` as well-formed UTF-8: every maximal ill-formed subsequence
// becomes one U+FFFD, the way UTF-8 decoders on the terminal's side of the
// world (and the W3C/Unicode recommendation) count them.
std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace device
