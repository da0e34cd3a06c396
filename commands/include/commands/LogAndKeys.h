#pragma once
// The rules behind the Clear button and the interval field's key filter.

#include <string>

namespace commands {

inline constexpr const char* msgLogAlreadyClear = "清理已完毕";
inline constexpr const char* msgOnlyDigits = "只能输入整数字符！";
inline constexpr const char* msgOnlyDigitsCaption = "提示";

// True when the log is empty and Clear should say so instead of clearing.
bool clearShowsMessage(const std::string& logText);

// Digits and backspace pass into the interval field; every other typed
// character (a UTF-16 code unit) is refused.
bool intervalKeyAccepted(char16_t typed);

}  // namespace commands
