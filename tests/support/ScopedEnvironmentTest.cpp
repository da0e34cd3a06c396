// Variables set for a scope come back as they were: set, unset, or set
// twice within the scope.

#include "testsupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {
namespace {

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedEnvironmentTest, EveryVariableGetsBackWhatItHad)
{
    const char* kWasSet = "CALLBACKSETUP_TEST_WAS_SET";
    const char* kWasUnset = "CALLBACKSETUP_TEST_WAS_UNSET";
    {
        ScopedEnvironment outside;
        outside.set(kWasSet, "before");
        outside.set(kWasUnset, nullptr);
        {
            ScopedEnvironment inside;
            inside.set(kWasSet, "first");
            inside.set(kWasSet, "second");  // the value before the first set comes back
            inside.set(kWasUnset, "now set");
            EXPECT_EQ(variable(kWasSet), "second");
            EXPECT_EQ(variable(kWasUnset), "now set");
            inside.set(kWasSet, nullptr);
            EXPECT_EQ(variable(kWasSet), std::nullopt);
        }
        EXPECT_EQ(variable(kWasSet), "before");
        EXPECT_EQ(variable(kWasUnset), std::nullopt);
    }
    EXPECT_EQ(variable(kWasSet), std::nullopt);
}

}  // namespace
}  // namespace testsupport
