// Every test here, and every program it starts, keeps its password key in a
// temporary home, never in the real user's configuration.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override
    {
#ifndef _WIN32
        folder_ = std::make_unique<cli::test::TestFolder>();
        ::setenv("HOME", folder_->path("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", folder_->path("xdg").c_str(), 1);
#endif
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<cli::test::TestFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const isolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace
