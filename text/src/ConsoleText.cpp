/*
 * Turns text that may hold control characters, malformed UTF-8 or invisible code points into text
 * that shows them as escapes. The work is done one character at a time by appendOne, which appends
 * the character or its escape and reports how many bytes it took and how many characters it wrote.
 * The whole-text functions loop over it in a fixed style. The length-limited path goes through
 * joinPieces, which uses the same two counts to cut between pieces.
 */
#include "text/ConsoleText.h"

#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace text {

namespace {

constexpr std::string_view kCut = "...";

// What happens to line breaks, tabs and the backslash; the rest is the same
// in every style.
enum class Style {
    Lines,    // kept as they are
    OneLine,  // line breaks become one blank each
    Strict,   // written as C escapes, the backslash doubled
};

void appendHexEscape(std::string& out, std::uint8_t byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

std::size_t appendCodePointEscape(std::string& out, char32_t cp)
{
    char escape[16];
    const int length = cp <= 0xFFFF ? std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(cp))
                                    : std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(cp));
    out.append(escape, static_cast<std::size_t>(length));
    return static_cast<std::size_t>(length);
}

// Characters that print nothing visible or change how the rest of the line
// is shown.
bool isInvisible(char32_t cp)
{
    if (cp == 0x00AD || cp == 0x061C || cp == 0x180E || cp == 0xFEFF)
        return true;
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F))
        return true;
    if ((cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE007F) || (cp >= 0xFDD0 && cp <= 0xFDEF))
        return true;
    // The mask drops the plane and the lowest bit, so U+1FFFE and U+1FFFF both leave 0xFFFE.
    return (cp & 0xFFFE) == 0xFFFE;  // the noncharacters at the end of every plane
}

// `bytes` must not be empty and should run to the end of the text, because a line break and a
// UTF-8 sequence are recognised by looking ahead. The result holds the bytes consumed, then the
// characters appended, counted per code point and not per column.
EscapedPiece appendOne(std::string& out, std::string_view bytes, Style style)
{
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first >= 0x20 && first < 0x7F && (first != '\\' || style != Style::Strict)) {
        out += static_cast<char>(first);
        return {1, 1};
    }
    if (first == '\r' || first == '\n' || first == '\t' || first == '\\') {
        if (style == Style::Strict) {
            out += '\\';
            out += first == '\r' ? 'r' : first == '\n' ? 'n' : first == '\t' ? 't' : '\\';
            return {1, 2};
        }
        // A tab stays a tab in OneLine too; only line breaks are replaced there.
        if (first == '\t' || style == Style::Lines) {
            out += static_cast<char>(first);
            return {1, 1};
        }
        out += ' ';
        // CR LF is taken as one break, so it consumes two bytes and leaves a single blank.
        return {first == '\r' && bytes.size() > 1 && bytes[1] == '\n' ? 2u : 1u, 1};
    }
    if (first < 0x20 || first == 0x7F) {
        appendHexEscape(out, first);
        return {1, 4};
    }
    const Utf8Sequence sequence = utf8SequenceAt(bytes, 0);
    // Only the first byte is escaped, even when the broken sequence is longer; the next call looks
    // at the rest. A cut-off E2 82 becomes \xE2\x82.
    if (!sequence.wellFormed) {
        appendHexEscape(out, first);
        return {1, 4};
    }
    const char32_t cp = utf8CodePoint(bytes.substr(0, sequence.length));
    if ((cp >= 0x80 && cp <= 0x9F) || isInvisible(cp))
        return {sequence.length, appendCodePointEscape(out, cp)};
    out.append(bytes.substr(0, sequence.length));
    return {sequence.length, 1};
}

std::string escapeAll(std::string_view bytes, Style style)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();)
        at += appendOne(out, bytes.substr(at), style).consumed;
    return out;
}

}  // namespace

std::string printable(std::string_view bytes)
{
    return escapeAll(bytes, Style::Lines);
}

std::string printableLine(std::string_view bytes)
{
    return escapeAll(bytes, Style::OneLine);
}

EscapedPiece appendEscapedCharacter(std::string& out, std::string_view bytes)
{
    return appendOne(out, bytes, Style::Strict);
}

std::string escapeText(std::string_view bytes, std::size_t maxChars)
{
    return joinPieces(bytes, maxChars, appendEscapedCharacter);
}

// `appendPiece` must consume at least one byte per call, or the loop never ends.
std::string joinPieces(std::string_view bytes, std::size_t maxChars, const PieceAppender& appendPiece)
{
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
    // Runs until the limit is passed, not just reached: only then is it certain that the text must
    // be cut.
    while (at < bytes.size() && chars <= maxChars) {
        starts.push_back({text.size(), chars});
        const EscapedPiece piece = appendPiece(text, bytes.substr(at));
        chars += piece.chars;
        at += piece.consumed;
    }
    if (at < bytes.size() || chars > maxChars) {
        // Cut whole pieces until the mark fits: an escape is never split.
        const std::size_t room = maxChars >= kCut.size() ? maxChars - kCut.size() : 0;
        // With a limit of 6, "ab", a line break and "cdef" reach 7 characters in the strict style.
        // Room is 3, so pieces go until 2 characters are left, the two-character escape included,
        // and the result is "ab...".
        while (!starts.empty() && chars > room) {
            text.resize(starts.back().offset);
            chars = starts.back().charsBefore;
            starts.pop_back();
        }
        // A limit below 3 leaves no room for text, so the mark itself is shortened: a limit of 2
        // gives "..".
        text += kCut.substr(0, std::min(kCut.size(), maxChars - chars));
    }
    return text;
}

}  // namespace text
