#include "cli/CliApp.h"

#include "CommandHelp.h"
#include "SecretArguments.h"
#include "Subcommands.h"

#include "commands/SettingCommands.h"
#include "text/IntegerConversion.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

namespace cli {

int usageError(Environment& environment, const std::string& message)
{
    environment.err << said(environment.language, "error: ", "错误：") << message << "\n";
    return kExitUsage;
}

bool intervalAccepted(const std::string& interval, Environment& environment)
{
    // The window's reading (hexadecimal "$10" too) and its range message.
    if (const auto seconds = text::tryParseInteger(interval)) {
        if (*seconds >= commands::intervalMinSeconds && *seconds <= commands::intervalMaxSeconds) return true;
        environment.err << commands::msgIntervalOutOfRange << "\n";
        return false;
    }
    usageError(environment, said(environment.language, "--interval: ", "--interval：") +
                                notANumber(interval, environment.language));
    return false;
}

namespace {

constexpr const char* kProgram = "callbacksetup-cli";

std::vector<CLI::App*> commandsOf(CLI::App& app)
{
    return app.get_subcommands([](CLI::App*) { return true; });
}

CLI::App* findCommand(CLI::App& app, const std::string& name)
{
    for (CLI::App* command : commandsOf(app)) {
        if (command->get_name() == name) return command;
    }
    return nullptr;
}

void listCommands(CLI::App& app, std::ostream& out, text::Language language)
{
    out << said(language, "The commands are:", "命令：") << "\n";
    for (CLI::App* command : commandsOf(app)) {
        std::string name = command->get_name();
        name.resize(std::max<std::size_t>(name.size() + 2, 8), ' ');
        out << "  " << name << command->get_description() << "\n";
    }
    out << said(language, std::string("Run '") + kProgram + " help COMMAND' for a command's options.",
                std::string("运行 '") + kProgram + " help 命令' 查看命令的选项。")
        << "\n";
}

std::string unknownCommand(const std::string& name, text::Language language)
{
    return said(language, "unknown command '" + name + "'", "未知的命令 '" + name + "'");
}

// The first word that is no option names the command; the program itself
// has no option that takes a value.
const std::string* commandWord(const std::vector<std::string>& args)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty() || args[i][0] != '-') return &args[i];
    }
    return nullptr;
}

// "help" and "help COMMAND": the help of the program or of one command.
Subcommand addHelpCommand(CLI::App& app, Environment& environment)
{
    auto name = std::make_shared<std::string>();
    const text::Language language = environment.language;
    CLI::App* help = app.add_subcommand(
        "help", said(language, "Show this help, or a command's: help apply", "显示此帮助，或某个命令的帮助：help apply"));
    help->add_option("COMMAND", *name, said(language, "The command to explain", "要说明的命令"));
    return {help, [&app, name, &environment] {
                if (name->empty()) {
                    // app.help() would explain the command parsed: help itself.
                    environment.out << app.get_formatter()->make_help(&app, kProgram, CLI::AppFormatMode::Normal);
                    return kExitOk;
                }
                CLI::App* command = findCommand(app, *name);
                if (!command) {
                    usageError(environment, unknownCommand(*name, environment.language));
                    listCommands(app, environment.err, environment.language);
                    return kExitUsage;
                }
                environment.out << command->help(kProgram);
                return kExitOk;
            }};
}

}  // namespace

int runCli(const std::vector<std::string>& args, Environment& environment)
{
    CLI::App app(said(environment.language, "Sends the callback settings of CallbackSetup to one terminal or to many.",
                      "把 CallbackSetup 的回调设置发送给一台或多台终端。"),
                 kProgram);
    sayHelpIn(app, environment.language);
    app.set_version_flag("--version", CALLBACKSETUP_VERSION,
                         said(environment.language, "Display program version information and exit", "显示版本并退出"));
    app.require_subcommand(1);

    const std::vector<Subcommand> subcommands{
        addSetCommand(app, environment),
        addApplyCommand(app, environment),
        addListenCommand(app, environment),
        addDiscoverCommand(app, environment),
        addReportCommand(app, environment),
        addHelpCommand(app, environment),
    };

    if (environment.language == text::Language::Chinese) {
        for (CLI::App* command : commandsOf(app)) {
            command->group("命令");
            // A command's help flag is made before it takes the program's group.
            command->set_help_flag("-h,--help", "显示此帮助并退出");
        }
    }

    const SecretArguments secrets(args);
    const std::string* word = commandWord(args);
    if (word && !findCommand(app, *word)) {
        // The word may be a password given before the command.
        usageError(environment, secrets.masked(unknownCommand(*word, environment.language)));
        listCommands(app, environment.err, environment.language);
        return kExitUsage;
    }

    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        // Help and version print and end well.
        if (error.get_exit_code() == 0) {
            app.exit(error, environment.out, environment.err);
            return kExitOk;
        }
        if (!word) {
            usageError(environment, said(environment.language, "a command is required", "需要一个命令"));
            listCommands(app, environment.err, environment.language);
            return kExitUsage;
        }
        // Every other parse error is a usage error, whatever number the
        // parser gives it, and never repeats a password.
        usageError(environment, secrets.masked(error.what()));
        environment.err << said(environment.language, std::string("Run '") + kProgram + " " + *word + " --help' for its options.",
                                std::string("运行 '") + kProgram + " " + *word + " --help' 查看它的选项。")
                        << "\n";
        return kExitUsage;
    }

    for (const Subcommand& subcommand : subcommands) {
        if (subcommand.parser->parsed()) return subcommand.run();
    }
    return kExitUsage;
}

}  // namespace cli
