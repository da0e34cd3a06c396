#pragma once
// What every subcommand shows the same way: numbers as N, refused in the
// CLI's own words, and a help that ends with examples and the exit codes.

#include "text/UserLanguage.h"

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace fleet {
struct InputError;
}

namespace cli {

struct ExitCode {
    int code;
    std::string meaning;
};

// Call once the command's options are added. Every whole-number option
// (int, unsigned...) is shown as N and refuses text that is no decimal number
// with "'abc' is not a number" before its own range check.
void describeCommand(CLI::App* command, const std::vector<std::string>& examples,
                     const std::vector<ExitCode>& exitCodes, text::Language language = text::Language::English);

// The text in the language the program speaks to its user: option names,
// exit codes and file columns stay as they are in both.
std::string said(text::Language language, std::string_view english, std::string_view chinese);

// The help's own words (Usage, Options, the help flag) in the user's language,
// for `app` and the commands added to it afterwards.
void sayHelpIn(CLI::App& app, text::Language language);

// A file the reader refused, where and why: "site.csv, line 3: <why>",
// "site.csv，第 3 行：<why>" (the reader's Chinese words where it has them).
std::string inputErrorText(const std::string& file, const fleet::InputError& error, text::Language language);

// "'<text>' is not a number"
std::string notANumber(const std::string& text, text::Language language = text::Language::English);

}  // namespace cli
