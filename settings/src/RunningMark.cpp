#include "settings/RunningMark.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace settings {

#ifdef _WIN32

// A mutex nobody waits on: only its name matters, and it goes when the last
// program holding it ends, however it ends.
RunningMark::RunningMark() : handle_(CreateMutexW(nullptr, FALSE, kRunningMarkName)) {}

RunningMark::~RunningMark()
{
    if (handle_) CloseHandle(handle_);
}

bool anyProgramRunning()
{
    HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, kRunningMarkName);
    if (!mark) return false;
    CloseHandle(mark);
    return true;
}

#else

RunningMark::RunningMark() = default;
RunningMark::~RunningMark() = default;

bool anyProgramRunning()
{
    return false;
}

#endif

}  // namespace settings
