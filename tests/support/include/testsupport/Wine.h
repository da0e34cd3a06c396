#pragma once
// Whether the tests run under Wine rather than on Windows itself: a few
// checks meet a limitation of Wine, and skip saying which.

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

inline bool runningUnderWine()
{
#ifdef _WIN32
    // Wine's ntdll exports this; Windows' does not.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace testsupport
