#include "listener/CallbackLine.h"

#include "listener/LocalTime.h"
#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <optional>

namespace listener {

namespace {

constexpr std::size_t kBase64RunShortened = 64;
constexpr std::size_t kBase64HeadShown = 16;
constexpr std::size_t kTargetLength = 200;
constexpr std::size_t kNameLength = 60;
// How much of a body decides whether it is UTF-8: the preview shows only
// its start.
constexpr std::size_t kUtf8Sniff = 4096;
// How much of a GBK body is decoded for its preview: enough for a photo's
// Base64 run to be counted whole, while the copy stays small beside the
// body itself.
constexpr std::size_t kGbkWindow = 1024 * 1024;
constexpr std::string_view kGbkMark = "(GBK) ";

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

// Whether the start of `body` is UTF-8; a sequence cut by the end of what
// is looked at does not count against it.
bool startsAsUtf8(std::string_view body) {
    const std::string_view start = body.substr(0, kUtf8Sniff);
    for (std::size_t at = 0; at < start.size();) {
        const text::Utf8Sequence sequence = text::utf8SequenceAt(start, at);
        if (!sequence.wellFormed) return at + sequence.length == start.size() && start.size() < body.size();
        at += sequence.length;
    }
    return true;
}

std::string previewText(std::string_view body, std::size_t maxChars) {
    // Where the current Base64 run ends: a run too short to shorten is not
    // measured again at each of its characters.
    std::size_t shortRunLeft = 0;
    return text::joinPieces(body, maxChars, [&](std::string& out, std::string_view rest) -> text::EscapedPiece {
        if (shortRunLeft == 0 && isBase64Char(rest[0])) {
            std::size_t runChars = 0;
            const std::size_t runBytes = base64RunLength(rest, runChars);
            if (runChars >= kBase64RunShortened) {
                // The head is printable ASCII: Base64 and perhaps an escaped slash.
                std::size_t headBytes = 0;
                for (std::size_t shown = 0; shown < kBase64HeadShown; ++shown) {
                    headBytes += rest[headBytes] == '\\' ? 2 : 1;
                }
                const std::size_t before = out.size();
                out.append(rest.substr(0, headBytes));
                out += "...(" + std::to_string(runChars) + " base64 chars)";
                return {runBytes, out.size() - before};
            }
            shortRunLeft = runBytes;
        }
        const text::EscapedPiece piece = text::appendEscapedCharacter(out, rest);
        shortRunLeft = shortRunLeft > piece.consumed ? shortRunLeft - piece.consumed : 0;
        return piece;
    });
}

}  // namespace

std::string previewBody(std::string_view body, std::size_t maxChars) {
    if (!startsAsUtf8(body)) {
        if (const std::optional<std::string> decoded = text::gbkTextToUtf8(body, kGbkWindow)) {
            // The mark counts against the preview's length.
            const std::size_t room = maxChars > kGbkMark.size() ? maxChars - kGbkMark.size() : 0;
            return std::string(kGbkMark) + previewText(*decoded, room);
        }
    }
    return previewText(body, maxChars);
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
