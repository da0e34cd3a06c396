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
    if (isValidUtf8(bytes))
        return {std::string(bytes), FileEncoding::Utf8};
    return {gbkToUtf8(bytes), FileEncoding::Gbk};
}

std::string utf16leToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const auto unitAt = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])
                                     | static_cast<unsigned char>(bytes[i + 1]) << 8);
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
