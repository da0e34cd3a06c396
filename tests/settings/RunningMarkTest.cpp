// The mark the Windows setup looks for before it replaces the programs.

#include "settings/RunningMark.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace settings {
namespace {

TEST(RunningMark, IsSeenByNameWhileAProgramHoldsIt)
{
    const RunningMark mark;
    EXPECT_TRUE(anyProgramRunning());
    // What the setup script asks, by the name it knows.
    HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, L"CallbackSetup.Running");
    ASSERT_NE(seen, nullptr);
    CloseHandle(seen);
}

}  // namespace
}  // namespace settings
