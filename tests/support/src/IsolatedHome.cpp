// Linked into a test binary, this keeps every test there, and every program
// it starts, away from the real user's configuration: HOME and
// XDG_CONFIG_HOME point into a temporary folder (where the password key lives).

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override
    {
#ifndef _WIN32
        folder_ = std::make_unique<testsupport::TestFolder>();
        ::setenv("HOME", folder_->path("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", folder_->path("xdg").c_str(), 1);
#endif
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<testsupport::TestFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const isolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace
