// The two request bodies: the form body of the POST and the joined body of
// the PUT.

#include "device/DeviceRequest.h"

#include <cstddef>
#include <string_view>

namespace device {
namespace {

bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Joins the lines as a list's text (each line followed by CR LF), trims
// U+0000..U+0020 off both ends of the whole text and, with two or more lines,
// turns every CR LF pair into "&".
std::string joinLines(const ParamList& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }

    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isTrimmed(text[first])) ++first;
    while (last > first && isTrimmed(text[last - 1])) --last;
    std::string trimmed = text.substr(first, last - first);

    if (lines.size() < 2) return trimmed;
    std::string joined;
    joined.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') {
            joined += '&';
            ++i;
        } else {
            joined += trimmed[i];
        }
    }
    return joined;
}

// Applies `encodeValue` to the part behind the first "=" of every line; a
// line without "=" stays as it is.
template <class EncodeValue>
ParamList encodeValues(const ParamList& lines, EncodeValue encodeValue) {
    ParamList encoded;
    encoded.reserve(lines.size());
    for (const auto& line : lines) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            encoded.push_back(line);
        } else {
            encoded.push_back(line.substr(0, equals + 1) +
                              encodeValue(std::string_view(line).substr(equals + 1)));
        }
    }
    return encoded;
}

// Form value encoding. Besides blanks, controls, non-ASCII bytes and the
// characters the terminal's form parser stumbles over, "&", "+" and "=" are
// escaped too: a callback URL with a query string must reach the terminal as
// one value, not as extra fields or with "+" read as a blank.
bool copiedUnchanged(unsigned char c) {
    static constexpr std::string_view kEscaped = "*#%<>[]&+=";
    return c >= 0x21 && c <= 0x7F && kEscaped.find(static_cast<char>(c)) == std::string_view::npos;
}

std::string percentEncodeValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (copiedUnchanged(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

// The joined body keeps blanks and non-ASCII text as typed, but the terminal
// reads it as a form: "&" would split a value, CR LF would become "&" when
// the lines are joined, "+" would be read as a blank and "%" as the start of
// an escape. Those, and the other control characters, are escaped.
std::string encodeJoinedValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || ch == '&' || ch == '+' || ch == '%') {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        } else {
            encoded += ch;
        }
    }
    return encoded;
}

}  // namespace

std::string joinParamLines(const ParamList* paramList) {
    if (paramList == nullptr) return {};
    return joinLines(encodeValues(*paramList, encodeJoinedValue));
}

std::string encodeFormBody(const ParamList& paramList) {
    return joinLines(encodeValues(paramList, percentEncodeValue));
}

}  // namespace device
