#include "testsupport/ScopedEnvironment.h"

#include <algorithm>
#include <cstdlib>

namespace testsupport {

namespace {

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void assign(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

}  // namespace

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        assign(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
}

void ScopedEnvironment::set(const char* name, const char* value)
{
    const bool known = std::any_of(saved_.begin(), saved_.end(), [&](const auto& entry) { return entry.first == name; });
    if (!known) saved_.emplace_back(name, variable(name));
    assign(name, value);
}

void ScopedEnvironment::setLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
}

}  // namespace testsupport
