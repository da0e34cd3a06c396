// Every test in this binary runs with HOME and XDG_CONFIG_HOME in a temporary
// folder, so nothing can reach the real user's configuration.

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<settings::test::TestFolder>();
        ::setenv("HOME", (*folder_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*folder_ / "xdg").c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<settings::test::TestFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const isolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace
