#pragma once
// A password from standard input. Typed on a console: a prompt on standard
// error, nothing echoed. From a pipe or a file: the first line, silently.

#include <memory>
#include <optional>
#include <string>

namespace cli {

struct Environment;

// The first line without its line end; nullopt when a stop request comes
// while a person is still typing.
std::optional<std::string> readPassword(Environment& environment, const std::string& prompt);

// A question asked on a console: the prompt on standard error, the answer
// typed with echo; nullopt when a stop request comes first or input ends.
std::optional<std::string> readConsoleAnswer(Environment& environment, const std::string& prompt);

// While alive, the console on standard input shows nothing of what is typed;
// its mode before is restored however the reading ends. Does nothing when
// standard input is no console.
class ConsoleEchoOff {
public:
    ConsoleEchoOff();
    ~ConsoleEchoOff();
    ConsoleEchoOff(const ConsoleEchoOff&) = delete;
    ConsoleEchoOff& operator=(const ConsoleEchoOff&) = delete;

    bool active() const { return saved_ != nullptr; }

private:
    struct SavedMode;
    std::unique_ptr<SavedMode> saved_;
};

}  // namespace cli
