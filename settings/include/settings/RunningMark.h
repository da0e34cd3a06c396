#pragma once
// While one of the tool's programs runs it holds a named mark that the Windows
// setup and uninstaller look for, so that they ask for the program to be
// closed before they replace or remove its files. Elsewhere it does nothing.

namespace settings {

// The mark's name, which the setup script names too.
inline constexpr const wchar_t* kRunningMarkName = L"CallbackSetup.Running";

class RunningMark {
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    void* handle_ = nullptr;
};

// Whether any program of the tool holds the mark now (false off Windows).
bool anyProgramRunning();

}  // namespace settings
