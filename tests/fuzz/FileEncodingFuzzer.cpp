// Decoding files that other programs wrote, and the UTF-8 functions under it.

#include "FuzzCheck.h"
#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Whatever the file held, the text is UTF-8 without the byte order mark;
    // valid UTF-8 comes back byte for byte.
    const text::DecodedFile decoded = text::decodeFileBytes(bytes);
    FUZZ_CHECK(text::isValidUtf8(decoded.text));
    if (decoded.encoding == text::FileEncoding::Utf8) FUZZ_CHECK(decoded.text == bytes);
    if (decoded.encoding == text::FileEncoding::Utf8WithBom) {
        FUZZ_CHECK(decoded.text == text::decodeUtf8Lossy(bytes.substr(text::kUtf8Bom.size())));
    }
    FUZZ_CHECK(text::isValidUtf8(text::utf16leToUtf8(bytes)));
    FUZZ_CHECK(text::isValidUtf8(text::gbkToUtf8(bytes)));

    // Lossy decoding yields UTF-8, changes exactly the ill-formed input, and
    // leaves its own result as it is.
    const std::string lossy = text::decodeUtf8Lossy(bytes);
    FUZZ_CHECK(text::isValidUtf8(lossy));
    FUZZ_CHECK(text::isValidUtf8(bytes) == (lossy == bytes));
    FUZZ_CHECK(text::decodeUtf8Lossy(lossy) == lossy);

    // The length limit cuts between characters only.
    const std::size_t units = size == 0 ? 0 : data[0] % 16;
    const std::string_view limited = text::limitUtf16Units(lossy, units);
    FUZZ_CHECK(lossy.starts_with(limited));
    FUZZ_CHECK(text::isValidUtf8(limited));
    return 0;
}
