#pragma once
// The one console line per callback. Everything a sender chose goes through
// the console escaper (text/ConsoleText.h), so nothing in a request can act
// on the operator's console.

#include "listener/Callback.h"
#include "text/ConsoleText.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace listener {

constexpr std::size_t kPreviewLength = 120;

using text::escapeText;

// The body's preview: escaped like escapeText, with every run of 64 or more
// Base64 characters shortened to its first 16 and its length, e.g.
// "/9j/4AAQSkZJRgAB...(52344 base64 chars)". A body that is not UTF-8 but
// reads as GBK (terminals set to the Chinese code page) is shown decoded,
// after the mark "(GBK) ".
std::string previewBody(std::string_view body, std::size_t maxChars = kPreviewLength);

// "10:12:03.123 127.0.0.2 [Gate 1] POST /HeartBeat 312 B {"deviceKey":...}":
// local time, sender, the terminal's name when known, method, target, body
// size and preview. Nothing in it comes from the sender unescaped.
std::string formatCallbackLine(const Callback& callback, std::string_view terminalName);
// The same with the body's preview made beforehand.
std::string formatCallbackLine(const Callback& callback, std::string_view terminalName, std::string_view preview);

}  // namespace listener
