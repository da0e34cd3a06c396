#pragma once
// The text form of a protected password: a marker, the scheme, then Base64.
// A value without the marker is a password stored in plain text.

#include <string_view>

namespace settings::detail {

inline constexpr std::string_view protectedMarker = "enc:";
inline constexpr std::string_view sodiumScheme = "enc:sodium:";
inline constexpr std::string_view dpapiScheme = "enc:dpapi:";

}  // namespace settings::detail
