// callbacksetup-cli set: one setting to one terminal, like one button.

#include "Console.h"
#include "Subcommands.h"

#include "fleet/SettingNames.h"
#include "fleet/TerminalRun.h"

#include <iostream>
#include <memory>

namespace cli {

namespace {

struct SetOptions {
    std::string setting;
    std::string ip;
    std::string pass;
    bool passFromStdin = false;
    std::string url;
    std::string interval = "10";
    std::string base64 = "on";
    std::string newPass;

    CLI::Option* passOption = nullptr;
    CLI::Option* urlOption = nullptr;
    CLI::Option* intervalOption = nullptr;
    CLI::Option* base64Option = nullptr;
    CLI::Option* newPassOption = nullptr;
};

std::string firstLine(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int runSet(const SetOptions& options, Environment& environment)
{
    const fleet::SettingName* setting = fleet::findSetting(options.setting);
    if (!setting) {
        return usageError(environment, "unknown setting \"" + options.setting + "\"; the settings are " +
                                           fleet::joinNames(fleet::parseSettingList("password,all").settings));
    }
    const std::string name = setting->name;
    const bool isPassword = name == "password";
    const bool isHeartbeat = name == "heartbeat";

    // Options that do nothing for this setting are mistakes worth telling.
    if (isPassword && options.urlOption->count() > 0)
        return usageError(environment, "--url does not apply to password");
    if (!isPassword && options.newPassOption->count() > 0)
        return usageError(environment, "--new-pass applies only to password");
    if (!isHeartbeat && options.intervalOption->count() > 0)
        return usageError(environment, "--interval applies only to heartbeat");
    if (!setting->hasBase64Switch && options.base64Option->count() > 0)
        return usageError(environment, "--base64 applies only to photo and identify");
    if (!isPassword && options.urlOption->count() == 0)
        return usageError(environment, "--url is required for " + name);
    if (isPassword && options.newPassOption->count() == 0)
        return usageError(environment, "--new-pass is required for password");
    if (options.passOption->count() == 0 && !options.passFromStdin)
        return usageError(environment, "--pass or --pass-stdin is required");
    if (isHeartbeat && !intervalAccepted(options.interval, environment)) return kExitUsage;

    fleet::FieldMap fields;
    fields.setText(commands::deviceIpControl, options.ip);
    fields.setText("pass", options.passFromStdin ? firstLine(environment.in) : options.pass);
    fields.setText(setting->valueControl, isPassword ? options.newPass : options.url);
    fields.setText(commands::intervalControl, options.interval);
    if (setting->hasBase64Switch) fields.setChecked(setting->base64Control, options.base64 == "on");

    const fleet::SentSetting sent = fleet::sendSetting(*setting, fields, fleet::deviceRequest());
    const fleet::ReportRow& row = sent.row;
    // What the window logs: the answer, a line break, label and verdict; or
    // "接口设置失败" after the failure message.
    if (row.answer.empty()) {
        if (row.message != commands::msgSetFailed) environment.err << printable(row.message) << "\n";
        environment.out << commands::msgSetFailed << "\n";
        return kExitFailed;
    }
    environment.out << printable(row.answer) << "\n" << row.message << "\n";
    return row.result == fleet::RowResult::Ok ? kExitOk : kExitFailed;
}

}  // namespace

Subcommand addSetCommand(CLI::App& app, Environment& environment)
{
    auto options = std::make_shared<SetOptions>();
    CLI::App* set = app.add_subcommand("set", "Send one setting to one terminal, like one button of the window.");
    set->add_option("SETTING", options->setting,
                    "password, heartbeat, task, task-result, photo, event, qrcode, identify or portrait")
        ->required();
    set->add_option("--ip", options->ip, "The terminal's IP address")->required();
    options->passOption = set->add_option("--pass", options->pass, "The terminal's password");
    set->add_flag("--pass-stdin", options->passFromStdin,
                  "Read the password from the first line of standard input instead")
        ->excludes(options->passOption);
    options->urlOption = set->add_option("--url", options->url, "The callback URL (all settings but password)");
    options->intervalOption =
        set->add_option("--interval", options->interval, "Heartbeat interval in seconds, 1 to 3600")
            ->capture_default_str();
    options->base64Option = set->add_option("--base64", options->base64, "Base64 switch of photo and identify")
                                ->check(CLI::IsMember({"on", "off"}))
                                ->capture_default_str();
    options->newPassOption = set->add_option("--new-pass", options->newPass, "The new password (password only)");
    return {set, [options, &environment] { return runSet(*options, environment); }};
}

}  // namespace cli
