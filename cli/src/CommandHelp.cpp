#include "CommandHelp.h"

#include "fleet/TerminalList.h"

#include <sstream>

namespace cli {

namespace {

bool isDecimal(const std::string& text)
{
    std::size_t i = text.size() > 1 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

bool holdsWholeNumber(const CLI::Option* option)
{
    if (option->get_type_size() == 0) return false;  // a flag
    const std::string type = option->get_type_name();
    return type.rfind("INT", 0) == 0 || type.rfind("UINT", 0) == 0;
}

void showAsNumber(CLI::Option* option, text::Language language)
{
    // The range checks' own descriptions ("INT in [1 - 256]") would follow
    // the N; the option's text says the range in words.
    try {
        for (int i = 0;; ++i) option->get_validator(i)->description("");
    } catch (const CLI::OptionNotFound&) {
        // past the last check
    }
    option->type_name("N");
    // transform() puts this check before the others, so "abc" is never
    // reported as out of range.
    option->transform(CLI::Validator(
        [language](std::string& text) { return isDecimal(text) ? std::string() : notANumber(text, language); }, ""));
}

std::string footer(const std::vector<std::string>& examples, const std::vector<ExitCode>& exitCodes,
                   text::Language language)
{
    std::ostringstream text;
    text << said(language, "Examples:", "示例：") << "\n";
    for (const std::string& example : examples) text << "  " << example << "\n";
    text << "\n" << said(language, "Exit codes:", "退出码：") << "\n";
    for (const ExitCode& exit : exitCodes) {
        std::string code = std::to_string(exit.code);
        code.resize(5, ' ');
        text << "  " << code << exit.meaning << "\n";
    }
    std::string shown = text.str();
    shown.pop_back();  // the formatter ends the footer with its own line end
    return shown;
}

}  // namespace

std::string inputErrorText(const std::string& file, const fleet::InputError& error, text::Language language)
{
    if (language == text::Language::Chinese) {
        const std::string& message = error.chineseMessage.empty() ? error.message : error.chineseMessage;
        return file + (error.line > 0 ? "，第 " + std::to_string(error.line) + " 行" : std::string()) + "：" + message;
    }
    return file + (error.line > 0 ? ", line " + std::to_string(error.line) : std::string()) + ": " + error.message;
}

std::string notANumber(const std::string& text, text::Language language)
{
    return said(language, "'" + text + "' is not a number", "'" + text + "' 不是数字");
}

void describeCommand(CLI::App* command, const std::vector<std::string>& examples,
                     const std::vector<ExitCode>& exitCodes, text::Language language)
{
    for (CLI::Option* option : command->get_options()) {
        if (holdsWholeNumber(option)) showAsNumber(option, language);
    }
    command->footer(footer(examples, exitCodes, language));
}

std::string said(text::Language language, std::string_view english, std::string_view chinese)
{
    return std::string(language == text::Language::Chinese ? chinese : english);
}

void sayHelpIn(CLI::App& app, text::Language language)
{
    if (language != text::Language::Chinese) return;
    // The group first: the help flag is made anew in it.
    app.option_defaults()->group("选项");
    app.set_help_flag("-h,--help", "显示此帮助并退出");
    const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
    formatter->label("Usage", "用法");
    formatter->label("OPTIONS", "选项");
    formatter->label("SUBCOMMAND", "命令");
    formatter->label("SUBCOMMANDS", "命令");
    formatter->label("Subcommands", "命令");
    formatter->label("REQUIRED", "必需");
    formatter->label("Positionals", "参数");
    formatter->label("Needs", "需要");
    formatter->label("Excludes", "不能与之同用");
}

}  // namespace cli
