// The whole-number reading of the heartbeat interval and the settings switches.

#include "FuzzCheck.h"
#include "text/IntegerConversion.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string textInput(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = text::tryParseInteger(textInput);

    // The throwing form agrees, and says which text it refused.
    try {
        const std::int32_t thrown = text::parseIntegerOrThrow(textInput);
        FUZZ_CHECK(value && *value == thrown);
    } catch (const text::ConvertError& error) {
        FUZZ_CHECK(!value);
        // what() is a C string: it ends at the first NUL of the text.
        const std::string message = "''" + textInput + "'' is not a valid integer value";
        FUZZ_CHECK(std::string(error.what()) == message.c_str());
    }

    // A value read is one that its own decimal text reads back as.
    if (value) FUZZ_CHECK(text::tryParseInteger(std::to_string(*value)) == value);
    return 0;
}
