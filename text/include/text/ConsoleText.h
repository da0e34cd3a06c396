#pragma once
// Text from outside (a terminal's answer, a sender's request, a name from a
// list) made safe to print on a console: nothing in it can move the cursor,
// recolour the console, reorder the line or hide characters. One escaper for
// every console line the programs print.
//
// Escaped: C0 controls and DEL as \xHH, C1 controls and invisible or
// direction-changing characters (bidirectional overrides and isolates, zero
// width characters, the byte order mark, tag characters, the line and
// paragraph separators, noncharacters) as \uXXXX or \UXXXXXXXX, and every
// byte of invalid UTF-8 as \xHH. Everything else stays as it is.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace text {

// Several lines, e.g. a terminal's answer: line breaks and tabs kept.
std::string printable(std::string_view bytes);

// On one line: each line break (CR LF, CR or LF) becomes one blank; tabs kept.
std::string printableLine(std::string_view bytes);

// Text a stranger chose, on one line and at most `maxChars` characters (code
// points): line breaks and tabs as \r \n \t and the backslash doubled, so the
// escapes cannot be forged. A cut text ends with "...".
std::string escapeText(std::string_view bytes, std::size_t maxChars);

// The pieces escapeText is made of, for callers that show some runs of
// characters in a form of their own (a preview that shortens Base64, say).
struct EscapedPiece {
    std::size_t consumed;  // bytes taken from the input
    std::size_t chars;     // characters appended
};
// Appends the escapeText form of the character (or invalid byte) at the
// start of `bytes` (not empty).
EscapedPiece appendEscapedCharacter(std::string& out, std::string_view bytes);

// Joins the pieces that `appendPiece(out, rest)` makes of `bytes` into at
// most `maxChars` characters; a cut text ends with "...", and a piece is
// never cut apart.
using PieceAppender = std::function<EscapedPiece(std::string& out, std::string_view rest)>;
std::string joinPieces(std::string_view bytes, std::size_t maxChars, const PieceAppender& appendPiece);

}  // namespace text
