#include "listener/CallbackLine.h"

#include "listener/LocalTime.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace listener {

namespace {

constexpr std::size_t kBase64RunShortened = 64;
constexpr std::size_t kBase64HeadShown = 16;
constexpr std::size_t kTargetLength = 200;
constexpr std::size_t kNameLength = 60;
constexpr std::string_view kCut = "...";

void appendHexEscape(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Appends the escape of a code point; returns its length.
std::size_t appendCodePointEscape(std::string& out, std::uint32_t cp) {
    char text[16];
    const int length = cp <= 0xFFFF ? std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(cp))
                                    : std::snprintf(text, sizeof text, "\\U%08X", static_cast<unsigned>(cp));
    out.append(text, static_cast<std::size_t>(length));
    return static_cast<std::size_t>(length);
}

// Characters that print nothing visible or change how the rest of the line
// is shown: format controls (bidirectional overrides and isolates, zero
// width characters, the byte order mark, tag characters), the line and
// paragraph separators and the noncharacters.
bool isInvisible(std::uint32_t cp) {
    if (cp == 0x00AD || cp == 0x061C || cp == 0x180E || cp == 0xFEFF) return true;
    if (cp >= 0x200B && cp <= 0x200F) return true;
    if (cp >= 0x2028 && cp <= 0x202E) return true;
    if (cp >= 0x2060 && cp <= 0x206F) return true;
    if (cp >= 0xFFF9 && cp <= 0xFFFB) return true;
    if (cp >= 0xE0000 && cp <= 0xE007F) return true;
    if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
    if ((cp & 0xFFFE) == 0xFFFE) return true;
    return false;
}

// Length of the well-formed UTF-8 sequence at the start of `bytes` and its
// code point, or 0 when the first byte does not start one (overlong forms,
// surrogates and values above U+10FFFF are ill-formed).
std::size_t decodeOne(std::string_view bytes, std::uint32_t& cp) {
    const text::Utf8Sequence sequence = text::utf8SequenceAt(bytes, 0);
    if (!sequence.wellFormed) return 0;
    cp = text::utf8CodePoint(bytes.substr(0, sequence.length));
    return sequence.length;
}

// Appends the escaped form of the character (or invalid byte) at the start
// of `bytes`; sets `consumed` to the bytes it took and returns the
// characters it adds.
std::size_t appendEscapedOne(std::string& out, std::string_view bytes, std::size_t& consumed) {
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first >= 0x20 && first < 0x7F && first != '\\') {
        consumed = 1;
        out += static_cast<char>(first);
        return 1;
    }
    std::uint32_t cp = 0;
    const std::size_t length = decodeOne(bytes, cp);
    if (length == 0) {
        consumed = 1;
        appendHexEscape(out, first);
        return 4;
    }
    consumed = length;
    switch (cp) {
    case '\n': out += "\\n"; return 2;
    case '\r': out += "\\r"; return 2;
    case '\t': out += "\\t"; return 2;
    case '\\': out += "\\\\"; return 2;
    default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
        appendHexEscape(out, static_cast<std::uint8_t>(cp));
        return 4;
    }
    if ((cp >= 0x80 && cp <= 0x9F) || isInvisible(cp)) return appendCodePointEscape(out, cp);
    out.append(bytes.substr(0, length));
    return 1;
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Length in bytes of the Base64 run at the start of `bytes`; a JSON-escaped
// slash ("\/") belongs to the run. `chars` counts its Base64 characters.
std::size_t base64RunLength(std::string_view bytes, std::size_t& chars) {
    std::size_t i = 0;
    chars = 0;
    while (i < bytes.size()) {
        if (isBase64Char(bytes[i])) {
            ++i;
        } else if (bytes[i] == '\\' && i + 1 < bytes.size() && bytes[i + 1] == '/') {
            i += 2;
        } else {
            break;
        }
        ++chars;
    }
    return i;
}

// Joins the pieces of `bytes` into at most `maxChars` characters, ending a
// cut text with the mark. `appendPiece(out, rest, consumed)` appends one
// piece and returns its characters.
template <typename AppendPiece>
std::string joinPieces(std::string_view bytes, std::size_t maxChars, AppendPiece appendPiece) {
    // Where each piece starts in the text, and the characters before it.
    struct Start {
        std::size_t offset;
        std::size_t charsBefore;
    };
    std::vector<Start> starts;
    std::string text;
    text.reserve(std::min(bytes.size(), maxChars) + 16);
    std::size_t chars = 0;
    std::size_t at = 0;
    while (at < bytes.size() && chars <= maxChars) {
        starts.push_back({text.size(), chars});
        std::size_t consumed = 0;
        chars += appendPiece(text, bytes.substr(at), consumed);
        at += consumed;
    }
    if (at < bytes.size() || chars > maxChars) {
        // Cut whole pieces until the mark fits: an escape is never split.
        const std::size_t room = maxChars >= kCut.size() ? maxChars - kCut.size() : 0;
        while (!starts.empty() && chars > room) {
            text.resize(starts.back().offset);
            chars = starts.back().charsBefore;
            starts.pop_back();
        }
        text += kCut.substr(0, std::min(kCut.size(), maxChars - chars));
    }
    return text;
}

}  // namespace

std::string escapeText(std::string_view bytes, std::size_t maxChars) {
    return joinPieces(bytes, maxChars, appendEscapedOne);
}

std::string previewBody(std::string_view body, std::size_t maxChars) {
    // Where the current Base64 run ends: a run too short to shorten is not
    // measured again at each of its characters.
    std::size_t shortRunLeft = 0;
    return joinPieces(body, maxChars, [&](std::string& out, std::string_view rest, std::size_t& consumed) {
        if (shortRunLeft == 0 && isBase64Char(rest[0])) {
            std::size_t runChars = 0;
            const std::size_t runBytes = base64RunLength(rest, runChars);
            if (runChars >= kBase64RunShortened) {
                consumed = runBytes;
                // The head is printable ASCII: Base64 and perhaps an escaped slash.
                std::size_t headBytes = 0;
                for (std::size_t shown = 0; shown < kBase64HeadShown; ++shown) {
                    headBytes += rest[headBytes] == '\\' ? 2 : 1;
                }
                const std::size_t before = out.size();
                out.append(rest.substr(0, headBytes));
                out += "...(" + std::to_string(runChars) + " base64 chars)";
                return out.size() - before;
            }
            shortRunLeft = runBytes;
        }
        const std::size_t chars = appendEscapedOne(out, rest, consumed);
        shortRunLeft = shortRunLeft > consumed ? shortRunLeft - consumed : 0;
        return chars;
    });
}

std::string formatCallbackLine(const Callback& callback, std::string_view terminalName) {
    return formatCallbackLine(callback, terminalName, previewBody(callback.body));
}

std::string formatCallbackLine(const Callback& callback, std::string_view terminalName, std::string_view preview) {
    std::string line = formatLocalTime(callback.received);
    line += ' ';
    line += callback.senderIp;
    if (!terminalName.empty()) {
        line += " [";
        line += escapeText(terminalName, kNameLength);
        line += ']';
    }
    line += ' ';
    line += escapeText(callback.method, 20);
    line += ' ';
    line += escapeText(callback.target, kTargetLength);
    line += ' ';
    line += std::to_string(callback.body.size());
    line += " B";
    if (!preview.empty()) {
        line += ' ';
        line += preview;
    }
    return line;
}

}  // namespace listener
