#pragma once
// Each subcommand adds its options to the parser and returns what runs it
// once the command line has been parsed.

#include "cli/CliApp.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>

namespace cli {

struct Subcommand {
    CLI::App* parser;
    std::function<int()> run;
};

Subcommand addSetCommand(CLI::App& app, Environment& environment);
Subcommand addApplyCommand(CLI::App& app, Environment& environment);
Subcommand addListenCommand(CLI::App& app, Environment& environment);
Subcommand addDiscoverCommand(CLI::App& app, Environment& environment);
Subcommand addReportCommand(CLI::App& app, Environment& environment);

// Checks a heartbeat interval as the window does, before anything is sent.
// Prints the window's message and returns false when it is refused.
bool intervalAccepted(const std::string& interval, Environment& environment);

// "error: <message>" on standard error; returns kExitUsage.
int usageError(Environment& environment, const std::string& message);

}  // namespace cli
