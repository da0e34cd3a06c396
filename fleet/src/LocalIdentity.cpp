#include "fleet/LocalIdentity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace fleet {

#ifdef _WIN32

namespace {

std::string utf8(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string text(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace

std::string computerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? utf8(name) : std::string();
}

std::string userName()
{
    wchar_t name[257];  // UNLEN + 1
    DWORD size = 257;
    return GetUserNameW(name, &size) ? utf8(name) : std::string();
}

#else

std::string computerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string userName()
{
    // The account the program runs as; the environment's name when the
    // account database has none (a container's user without an entry).
    if (const passwd* account = getpwuid(geteuid()); account && account->pw_name) return account->pw_name;
    const char* name = std::getenv("USER");
    return name ? name : "";
}

#endif

}  // namespace fleet
