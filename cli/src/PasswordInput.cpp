#include "cli/PasswordInput.h"

#include "cli/CliApp.h"

#include <chrono>
#include <istream>
#include <ostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

void dropLineEnd(std::string& line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

std::string firstLine(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    dropLineEnd(line);
    return line;
}

constexpr int kPollMilliseconds = 100;

#ifdef _WIN32

std::string utf8(const std::wstring& wide)
{
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                            nullptr);
    return text;
}

// The console's own UTF-16 reading: the narrow one would use the console's
// code page, not UTF-8, for a Chinese password.
std::optional<std::string> readConsoleLine(const std::atomic<bool>& interrupted)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line;
    while (line.find(L'\n') == std::wstring::npos) {
        if (interrupted) return std::nullopt;
        if (WaitForSingleObject(in, kPollMilliseconds) != WAIT_OBJECT_0) continue;
        wchar_t buffer[256];
        DWORD read = 0;
        // Ctrl+C ends a waiting read early; the flag then says so.
        if (!ReadConsoleW(in, buffer, 256, &read, nullptr)) {
            if (interrupted) return std::nullopt;
            break;
        }
        if (read == 0 && interrupted) return std::nullopt;
        line.append(buffer, read);
    }
    std::string text = utf8(line.substr(0, line.find(L'\n')));
    dropLineEnd(text);
    return text;
}

#else

// Byte by byte from the descriptor, waking up now and then to see whether a
// stop was asked for: a blocked read would hold the program at the prompt.
std::optional<std::string> readConsoleLine(const std::atomic<bool>& interrupted)
{
    std::string line;
    while (true) {
        if (interrupted) return std::nullopt;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, kPollMilliseconds) <= 0) continue;
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0) continue;
        if (got == 0 || c == '\n') break;
        line += c;
    }
    dropLineEnd(line);
    return line;
}

#endif

}  // namespace

#ifdef _WIN32

struct ConsoleEchoOff::SavedMode {
    HANDLE console;
    DWORD mode;
};

ConsoleEchoOff::ConsoleEchoOff()
{
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return;
    saved_ = std::make_unique<SavedMode>(SavedMode{console, mode});
    SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

ConsoleEchoOff::~ConsoleEchoOff()
{
    if (saved_) SetConsoleMode(saved_->console, saved_->mode);
}

#else

struct ConsoleEchoOff::SavedMode {
    termios mode;
};

ConsoleEchoOff::ConsoleEchoOff()
{
    termios mode{};
    if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
    saved_ = std::make_unique<SavedMode>(SavedMode{mode});
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode);
}

ConsoleEchoOff::~ConsoleEchoOff()
{
    if (saved_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->mode);
}

#endif

std::optional<std::string> readPassword(Environment& environment, const std::string& prompt)
{
    if (!environment.inIsTerminal) return firstLine(environment.in);
    environment.err << prompt << std::flush;
    std::optional<std::string> line;
    {
        const ConsoleEchoOff quiet;
        line = readConsoleLine(environment.interrupted);
    }
    // The Enter key was not echoed either.
    environment.err << "\n" << std::flush;
    return line;
}

std::optional<std::string> readConsoleAnswer(Environment& environment, const std::string& prompt)
{
    environment.err << prompt << std::flush;
    if (!environment.inIsTerminal) {
        if (!environment.in) return std::nullopt;
        return firstLine(environment.in);
    }
    return readConsoleLine(environment.interrupted);
}

}  // namespace cli
