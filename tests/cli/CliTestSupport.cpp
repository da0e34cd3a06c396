/*
 * Writes the config files the tests start from and runs the program on them, either by calling
 * runCli on string streams or by starting the executable. Both ways give back the same RunResult
 * of exit code, output and error text. For the executable, standard streams are files in a
 * temporary folder, read once the process has ended, so a large output cannot block it on a full
 * pipe. Windows and POSIX have separate branches that keep to the same steps: prepare the streams,
 * start, call whileRunning, wait up to the limit, collect.
 */
#include "CliTestSupport.h"

#include "cli/CliApp.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program. Handing it to posix_spawn gives the child this
// process's environment, including the LC_ALL set below.
extern char** environ;
#endif

namespace cli::test {

#ifndef _WIN32
namespace {

// The real program speaks the user's language; these tests read its English,
// whatever locale they run in. The tests of its Chinese set their own.
const bool kEnglishLocale = [] {
    // Runs while globals are initialised, before main and thus before any test. The 1 replaces a
    // value already set.
    setenv("LC_ALL", "C.UTF-8", 1);
    return true;
}();

}  // namespace
#endif

namespace fs = std::filesystem;

void writeConfig(const std::string& path, const ConfigValues& values)
{
    // One value is added for every settings row, in the table's order, because a value carries no
    // name of its own to match it to its row.
    std::vector<settings::SettingValue> rows;
    for (const settings::SettingRow& row : settings::settingRows()) {
        settings::SettingValue value;
        const std::string control = row.control;
        if (control == "IP") value.text = "192.0.2.1";  // the window's own field; apply ignores it
        else if (control == "pass") value.text = values.pass;
        else if (control == "newPass") value.text = values.newPass;
        else if (control == "ImgBase64Enable") value.checked = values.photoBase64;
        else if (control == "identifyBase64Enable") value.checked = values.identifyBase64;
        else value.text = values.urlBase + control;
        // Comes after the chain above so that clearing wins over any text just set. Only the text
        // is emptied; a checkbox keeps its state.
        if (std::find(values.emptyControls.begin(), values.emptyControls.end(), control) != values.emptyControls.end())
            value.text.clear();
        rows.push_back(value);
    }
    const auto protector = settings::makePlatformProtector();
    if (!settings::saveSettings(path, rows, *protector)) throw std::runtime_error("cannot write " + path);
}

RunResult runInProcess(const std::vector<std::string>& args, const std::string& input, bool console,
                       text::Language language)
{
    std::ostringstream out, err;
    std::istringstream in(input);
    // Serves as both stop flags and stays false, so a run in this process is never interrupted;
    // tests of stopping need runProgram, which has a process id to signal.
    static const std::atomic<bool> notInterrupted{false};
    Environment environment{out, err, in, console, notInterrupted, notInterrupted, "", false, {}};
    environment.language = language;
    // Fills the place of argv[0], so the arguments given by the test begin at index 1.
    std::vector<std::string> argv{"callbacksetup-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result;
    result.code = runCli(argv, environment);
    result.out = out.str();
    result.err = err.str();
    return result;
}

#ifdef _WIN32

namespace {

// The program beside this test binary's folder: build/cli/ next to
// build/tests/cli/ (the build's own path is a Linux one under Wine).
std::wstring programPath()
{
    wchar_t buffer[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    const fs::path self(std::wstring(buffer, size));
    // Three steps up: from the test binary to build/tests/cli, then build/tests, then build, where
    // cli/callbacksetup-cli.exe is found.
    return (self.parent_path().parent_path().parent_path() / "cli" / "callbacksetup-cli.exe").wstring();
}

std::wstring wide(const std::string& utf8)
{
    // The first call only counts the wide characters, the second fills them in. With an explicit
    // length no terminator is counted, and an empty string comes back empty.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg)
{
    // Quotes are added even where not needed, so an empty argument arrives as "" instead of
    // vanishing.
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        // Backslashes are held back because their meaning depends on what follows: they are plain
        // unless they run up to a quote.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash is doubled and one more escapes the quote: a\"b has one,
        // so 1 x 2 + 1 = 3 are written. Before other characters the count is unchanged.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

HANDLE inheritable(const fs::path& file, bool write)
{
    // TRUE marks the handle as inheritable; without it the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &security, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

#endif

RunResult runSite(const std::vector<std::string>& args, const std::string& input,
                  const std::function<void(int pid)>& whileRunning, int inputFd)
{
    RunResult run = runProgram(args, input, whileRunning, std::chrono::seconds(60), inputFd);
    for (std::string* text : {&run.out, &run.err}) {
        // Removes only the CR of each pair, so a progress line's lone CR stays. The search
        // restarts at the beginning, so several CRs before one LF all go.
        for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
    }
    return run;
}

RunResult runProgram(const std::vector<std::string>& args, const std::string& input,
                     const std::function<void(int pid)>& whileRunning, std::chrono::seconds limit, int inputFd)
{
    RunResult result;
#ifdef _WIN32
    (void)inputFd;
    TestFolder streams;
    streams.write("in", input);
    // CreateProcessW gets no separate program name below, so it takes the first quoted word of
    // this line. It may also write to the buffer, hence data() of a non-const string.
    std::wstring command = quoted(programPath());
    for (const std::string& arg : args) command += L" " + quoted(wide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(streams.path("in"), false);
    startup.hStdOutput = inheritable(streams.path("out"), true);
    startup.hStdError = inheritable(streams.path("err"), true);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // The child holds inherited copies by now, so the parent's handles are closed whether or not
    // the start succeeded.
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
    if (!started) {
        ADD_FAILURE() << "cannot start the program, error " << GetLastError();
        return result;
    }
    if (whileRunning) whileRunning(static_cast<int>(process.dwProcessId));
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count() * 1000)) != WAIT_OBJECT_0) {
        // Termination is only requested here; the second wait makes sure the process is gone
        // before its exit code and output files are read.
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
        ADD_FAILURE() << "callbacksetup-cli did not end within " << limit.count() << " s";
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.code = static_cast<int>(code);
    result.out = streams.read("out");
    result.err = streams.read("err");
#else
    TestFolder streams;
    const std::string inPath = streams.write("in", input);
    const std::string outPath = streams.path("out").string();
    const std::string errPath = streams.path("err").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A given descriptor takes the place of the input file, and `input` is then not read by the
    // child.
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argv{CALLBACKSETUP_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // These point into argv's strings, so argv must not change or go away before the spawn. The
    // null pointer added next ends the list.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << pointers[0];
        return result;
    }
    if (whileRunning) whileRunning(pid);

    int status = 0;
    // The clock starts after whileRunning returns, so time spent in it does not count towards the
    // limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // With WNOHANG, waitpid gives 0 while the child runs, so this polls every 10 ms. The call that
    // ends the loop also collects the exit status.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "callbacksetup-cli did not end within " << limit.count() << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Death by a signal is reported the way shells do, as 128 plus its number: SIGKILL is 9,
    // giving 137.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = streams.read("out");
    result.err = streams.read("err");
#endif
    return result;
}

std::string requestBody(const std::string& request)
{
    // The body starts after the first blank line, 4 bytes past where it is found. A request
    // without one gives an empty string.
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

}  // namespace cli::test
