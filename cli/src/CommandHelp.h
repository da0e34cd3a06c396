#pragma once
// What every subcommand shows the same way: numbers as N, refused in the
// CLI's own words, and a help that ends with examples and the exit codes.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace cli {

struct ExitCode {
    int code;
    std::string meaning;
};

// Call once the command's options are added. Every whole-number option
// (int, unsigned...) is shown as N and refuses text that is no decimal number
// with "'abc' is not a number" before its own range check.
void describeCommand(CLI::App* command, const std::vector<std::string>& examples,
                     const std::vector<ExitCode>& exitCodes);

// "'<text>' is not a number"
std::string notANumber(const std::string& text);

}  // namespace cli
