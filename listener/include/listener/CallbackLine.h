#pragma once
// The one console line per callback, and the escaping that keeps whatever a
// sender puts into a request from acting on the operator's console.

#include "listener/Callback.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace listener {

constexpr std::size_t kPreviewLength = 120;

// `bytes` as printable text of at most `maxChars` characters (code points):
// control characters, C1 controls, invisible formatting and direction marks
// and the backslash escaped (\n \r \t \\ \xHH \uXXXX), every byte of invalid
// UTF-8 as \xHH, everything else as it is. A cut text ends with "...".
std::string escapeText(std::string_view bytes, std::size_t maxChars);

// The body's preview: escaped like escapeText, with every run of 64 or more
// Base64 characters shortened to its first 16 and its length, e.g.
// "/9j/4AAQSkZJRgAB...(52344 base64 chars)".
std::string previewBody(std::string_view body, std::size_t maxChars = kPreviewLength);

// "10:12:03.123 127.0.0.2 [Gate 1] POST /HeartBeat 312 B {"deviceKey":...}":
// local time, sender, the terminal's name when known, method, target, body
// size and preview. Nothing in it comes from the sender unescaped.
std::string formatCallbackLine(const Callback& callback, std::string_view terminalName);
// The same with the body's preview made beforehand.
std::string formatCallbackLine(const Callback& callback, std::string_view terminalName, std::string_view preview);

}  // namespace listener
