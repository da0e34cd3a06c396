#include "cli/CliApp.h"

#include "Subcommands.h"

#include "commands/IntegerConversion.h"
#include "commands/SettingCommands.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace cli {

int usageError(Environment& environment, const std::string& message)
{
    environment.err << "error: " << message << "\n";
    return kExitUsage;
}

bool intervalAccepted(const std::string& interval, Environment& environment)
{
    try {
        const std::int32_t seconds = commands::parseIntegerOrThrow(interval);
        if (seconds >= commands::intervalMinSeconds && seconds <= commands::intervalMaxSeconds)
            return true;
        environment.err << commands::msgIntervalOutOfRange << "\n";
    } catch (const commands::ConvertError& error) {
        // The window's error box adds the full stop.
        environment.err << error.what() << ".\n";
    }
    return false;
}

int runCli(const std::vector<std::string>& args, Environment& environment)
{
    CLI::App app("Sends the callback settings of CallbackSetup to one terminal or to many.",
                 "callbacksetup-cli");
    app.set_version_flag("--version", CALLBACKSETUP_VERSION);
    app.require_subcommand(1);

    const std::vector<Subcommand> subcommands{
        addSetCommand(app, environment),
        addApplyCommand(app, environment),
        addListenCommand(app, environment),
        addDiscoverCommand(app, environment),
    };

    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        // Help and version print and end well; every other parse error is a
        // usage error, whatever number the parser gives it.
        const int code = app.exit(error, environment.out, environment.err);
        return code == 0 ? kExitOk : kExitUsage;
    }

    for (const Subcommand& subcommand : subcommands) {
        if (subcommand.parser->parsed()) return subcommand.run();
    }
    return kExitUsage;
}

}  // namespace cli
