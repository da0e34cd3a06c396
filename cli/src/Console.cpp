#include "Console.h"

#include <cstdio>

namespace cli {

namespace {

std::string escaped(std::string_view text, bool keepLineBreaks)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            if (keepLineBreaks) {
                shown += static_cast<char>(c);
            } else if (!(c == '\n' && i > 0 && text[i - 1] == '\r')) {
                shown += ' ';
            }
            continue;
        }
        // C1 controls U+0080..U+009F arrive as C2 80..C2 9F.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((c < 0x20 && c != '\t') || c == 0x7F || c1) {
            const unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : c;
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", code);
            shown += buffer;
            continue;
        }
        shown += static_cast<char>(c);
    }
    return shown;
}

}  // namespace

std::string printable(std::string_view text)
{
    return escaped(text, true);
}

std::string printableLine(std::string_view text)
{
    return escaped(text, false);
}

}  // namespace cli
