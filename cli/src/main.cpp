// callbacksetup-cli: the program around runCli: UTF-8 arguments and console,
// line ends, stop requests, and whether standard input and output are a console.

#include "cli/CliApp.h"
#include "cli/CrLfBuffer.h"
#include "cli/StopRequests.h"

#include "fleet/ThreadHeaps.h"
#include "settings/RunningMark.h"
#include "settings/SettingsFile.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>  // before shellapi.h, which needs its types
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

// After a stop-now request, how long a subcommand has to return before the
// program ends without it.
constexpr std::chrono::seconds kStopNowGrace{5};

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
#ifdef _WIN32
    // The narrow arguments are in the ANSI code page; ask for the real ones.
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    if (!args.empty() || argc == 0) return args;
#endif
    return std::vector<std::string>(argv, argv + argc);
}

bool isConsole(std::FILE* stream)
{
#ifdef _WIN32
    if (stream == stdin) {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    }
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

#ifdef _WIN32
// Binary mode keeps a terminal's own CR LF; the buffers add CR to our lone LFs.
void useWindowsLineEnds()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    static cli::CrLfBuffer out(std::cout.rdbuf());
    static cli::CrLfBuffer err(std::cerr.rdbuf());
    std::cout.rdbuf(&out);
    std::cerr.rdbuf(&err);
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    fleet::keepThreadHeapsFew();
    const settings::RunningMark runningMark;  // the setup asks to close us before replacing files
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    std::ios::sync_with_stdio(false);
#ifdef _WIN32
    useWindowsLineEnds();
#endif
    static cli::StopRequests stops;
    cli::installStopHandlers(stops);

    cli::Environment environment{std::cout,        std::cerr,        std::cin,
                                 isConsole(stdout), stops.interrupted(), stops.stopNow(),
                                 settings::configPath(), isConsole(stdin), [] { stops.markSafe(); },
                                 [](bool closing) { stops.setClosingReport(closing); }, text::userLanguage()};

    int code = cli::kExitUsage;
    {
        // A stop must never hang: the program ends with 130 when a subcommand
        // has not returned within kStopNowGrace of a stop-now request.
        const std::string_view lateStop = environment.language == text::Language::Chinese
                                              ? "已停止：命令没有及时结束。\n"
                                              : "Stopped: the command did not end in time.\n";
        const cli::StopNowWatch watch(stops, kStopNowGrace, [lateStop] {
            std::fwrite(lateStop.data(), 1, lateStop.size(), stderr);
            std::_Exit(cli::kExitInterrupted);
        });
        code = cli::runCli(utf8Arguments(argc, argv), environment);
    }
    std::cout.flush();
    std::cerr.flush();
    stops.markSafe();
    // A request abandoned at a stop may still be running on a thread of its
    // own: end without running the destructors it might still be using.
    if (code == cli::kExitInterrupted) std::_Exit(code);
    return code;
}
