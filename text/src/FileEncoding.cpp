#include "text/FileEncoding.h"

#include "text/Utf8.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace text {

DecodedFile decodeFileBytes(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Bom))
        return {decodeUtf8Lossy(bytes.substr(kUtf8Bom.size())), FileEncoding::Utf8WithBom};
    if (bytes.starts_with(kUtf16leBom))
        return {utf16leToUtf8(bytes.substr(kUtf16leBom.size())), FileEncoding::Utf16le};
    if (bytes.starts_with(kUtf16beBom))
        return {utf16beToUtf8(bytes.substr(kUtf16beBom.size())), FileEncoding::Utf16be};
    if (isValidUtf8(bytes))
        return {std::string(bytes), FileEncoding::Utf8};
    return {gbkToUtf8(bytes), FileEncoding::Gbk};
}

namespace {

// UTF-16 bytes in either byte order to UTF-8. Unpaired surrogates and a
// trailing odd byte become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            out += kReplacementCharacter;
        else
            appendUtf8(out, unit);
    }
    if (i < bytes.size())
        out += kReplacementCharacter;
    return out;
}

// The length of the longest start of `bytes`, at most `limit` long, made of
// whole GBK characters; nullopt when a byte breaks that shape. A lone 0x80
// (the euro sign of Windows' code page only) is taken for a stray byte.
std::optional<std::size_t> gbkShapedStart(std::string_view bytes, std::size_t limit)
{
    std::size_t at = 0;
    while (at < bytes.size() && at < limit) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || at + 1 >= bytes.size())
            return std::nullopt;
        const auto trail = static_cast<std::uint8_t>(bytes[at + 1]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return std::nullopt;
        if (at + 2 > limit)
            break;
        at += 2;
    }
    return at;
}

// Whether UTF-8 text holds a private-use character (U+E000 to U+F8FF):
// Windows maps GBK's user-defined pairs there, which are no text.
bool hasPrivateUse(std::string_view utf8)
{
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (lead == 0xEE || (lead == 0xEF && next >= 0x80 && next <= 0xA3))
            return true;
    }
    return false;
}

}  // namespace

std::string utf16leToUtf8(std::string_view bytes)
{
    return utf16ToUtf8(bytes, false);
}

std::string utf16beToUtf8(std::string_view bytes)
{
    return utf16ToUtf8(bytes, true);
}

std::optional<std::string> gbkTextToUtf8(std::string_view bytes, std::size_t maxBytes)
{
    const std::optional<std::size_t> length = gbkShapedStart(bytes, maxBytes);
    if (!length)
        return std::nullopt;
    std::string decoded = gbkToUtf8(bytes.substr(0, *length));
    if (decoded.find(kReplacementCharacter) != std::string::npos || hasPrivateUse(decoded))
        return std::nullopt;
    return decoded;
}

#ifdef _WIN32

std::string gbkToUtf8(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int wideLength = MultiByteToWideChar(936, 0, bytes.data(), size, nullptr, 0);
    if (wideLength <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(936, 0, bytes.data(), size, wide.data(), wideLength);
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(utf8Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), utf8Length, nullptr,
                        nullptr);
    return out;
}

#else

std::string gbkToUtf8(std::string_view bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return decodeUtf8Lossy(bytes);  // no converter installed: still UTF-8
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // An invalid or truncated sequence: mark it and go on with the next byte.
        out += kReplacementCharacter;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    return out;
}

#endif

}  // namespace text
