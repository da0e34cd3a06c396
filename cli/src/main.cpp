// callbacksetup-cli: the program around runCli: UTF-8 arguments and console,
// Ctrl+C, and whether standard output is a console.

#include "cli/CliApp.h"

#include "settings/SettingsFile.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>  // before shellapi.h, which needs its types
#include <shellapi.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> stopNow{false};

// The first Ctrl+C lets running requests finish and the report be written;
// a second one ends the program at once.
extern "C" void onInterrupt(int)
{
    if (interrupted.exchange(true)) std::_Exit(cli::kExitInterrupted);
    std::signal(SIGINT, onInterrupt);
}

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

bool stdoutIsConsole()
{
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    std::signal(SIGINT, onInterrupt);
    std::ios::sync_with_stdio(false);

    cli::Environment environment{std::cout, std::cerr, std::cin, stdoutIsConsole(), interrupted,
                                 stopNow, settings::configPath()};
    const int code = cli::runCli(utf8Arguments(argc, argv), environment);
    std::cout.flush();
    std::cerr.flush();
    return code;
}
