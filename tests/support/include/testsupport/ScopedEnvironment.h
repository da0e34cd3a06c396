#pragma once
// Environment variables set for a scope: each named variable gets back the
// value it had (or is unset again) when the scope ends, so a test's locale
// or home never leaks into the next test.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets `name` to `value`, or unsets it for nullptr. On Windows an empty
    // value unsets it too: the C runtime knows no empty variable.
    void set(const char* name, const char* value);

    // The three variables the user's language is read from, nullptr unsetting one.
    void setLocale(const char* lcAll, const char* lcMessages, const char* lang);

private:
    // Each variable's value before its first set, in the order they were set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
