// callbacksetup-cli set: one setting to one terminal, like one button.

#include "CommandHelp.h"
#include "Console.h"
#include "Subcommands.h"

#include "cli/PasswordInput.h"

#include "device/DeviceAddress.h"
#include "device/DeviceRequest.h"
#include "fleet/SettingNames.h"
#include "fleet/TerminalRun.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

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
    bool allowEmpty = false;
    int deadline = static_cast<int>(device::kOverallDeadline.count());

    CLI::Option* passOption = nullptr;
    CLI::Option* urlOption = nullptr;
    CLI::Option* intervalOption = nullptr;
    CLI::Option* base64Option = nullptr;
    CLI::Option* newPassOption = nullptr;
};

// The device client with the overall deadline of a request a person waits
// for, as one terminal of apply has: a terminal that trickles its answer
// cannot keep the command running.
fleet::RequestFunction overallLimitedRequest(std::chrono::seconds deadline)
{
    return [deadline](device::Method method, const device::ParamList& paramList, const std::string& path,
                      const std::string& deviceIp, const fleet::TerminalLimits&) {
        return device::sendDeviceRequest(method, paramList, path, deviceIp,
                                         device::RequestSettings::withOverallDeadline(method, deadline));
    };
}

// The request runs on a thread of its own, so that Ctrl+C ends the program
// at once; an abandoned request ends with the process.
class RequestInFlight {
public:
    RequestInFlight(const fleet::SettingName& setting, fleet::FieldMap fields, std::chrono::seconds deadline)
        : state_(std::make_shared<State>()),
          thread_([state = state_, &setting, fields = std::move(fields), deadline] {
              fleet::SentSetting sent = fleet::sendSetting(setting, fields, overallLimitedRequest(deadline));
              const std::lock_guard lock(state->mutex);
              state->sent = std::move(sent);
              state->finished.notify_all();
          })
    {
    }
    ~RequestInFlight()
    {
        bool finished = false;
        {
            const std::lock_guard lock(state_->mutex);
            finished = state_->sent.has_value();
        }
        if (finished)
            thread_.join();  // only its last steps are left
        else
            thread_.detach();
    }
    RequestInFlight(const RequestInFlight&) = delete;
    RequestInFlight& operator=(const RequestInFlight&) = delete;

    // The outcome, or nullopt once `interrupted` is set first.
    std::optional<fleet::SentSetting> wait(const std::atomic<bool>& interrupted)
    {
        std::unique_lock lock(state_->mutex);
        while (!state_->sent) {
            if (interrupted) return std::nullopt;
            state_->finished.wait_for(lock, std::chrono::milliseconds(50));
        }
        return state_->sent;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<fleet::SentSetting> sent;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Options that do nothing for this setting are mistakes worth telling;
// returns the message, or nothing when the combination is fine.
std::optional<std::string> misplacedOption(const SetOptions& options, const fleet::SettingName& setting,
                                           text::Language language)
{
    const std::string name = setting.name;
    const bool isPassword = name == "password";
    const auto say = [language](const std::string& english, const std::string& chinese) {
        return std::optional<std::string>(said(language, english, chinese));
    };
    if (isPassword && options.urlOption->count() > 0)
        return say("--url does not apply to password", "--url 不适用于 password - 去掉它，用 --new-pass 给出新密码");
    if (!isPassword && options.newPassOption->count() > 0)
        return say("--new-pass applies only to password", "--new-pass 只适用于 password - 去掉它");
    if (name != "heartbeat" && options.intervalOption->count() > 0)
        return say("--interval applies only to heartbeat", "--interval 只适用于 heartbeat - 去掉它");
    if (!setting.hasBase64Switch && options.base64Option->count() > 0)
        return say("--base64 applies only to photo and identify", "--base64 只适用于 photo 和 identify - 去掉它");
    if (!isPassword && options.urlOption->count() == 0)
        return say("--url is required for " + name, name + " 需要 --url");
    if (isPassword && options.newPassOption->count() == 0)
        return say("--new-pass is required for password", "password 需要 --new-pass");
    if (options.passOption->count() == 0 && !options.passFromStdin)
        return say("--pass or --pass-stdin is required", "需要 --pass 或 --pass-stdin");
    return std::nullopt;
}

int runSet(const SetOptions& options, Environment& environment)
{
    const text::Language language = environment.language;
    const fleet::SettingName* setting = fleet::findSetting(options.setting);
    if (!setting) {
        const std::string names = fleet::joinNames(fleet::parseSettingList("password,all").settings);
        return usageError(environment, said(language, "unknown setting \"" + options.setting + "\"; the settings are " + names,
                                            "未知的设置“" + options.setting + "”；设置有 " + names));
    }
    if (const auto mistake = misplacedOption(options, *setting, language)) return usageError(environment, *mistake);
    const bool isPassword = setting->name == std::string("password");
    if (setting->name == std::string("heartbeat") && !intervalAccepted(options.interval, environment))
        return kExitUsage;

    // A wrong address is refused before anything is asked or sent.
    const device::DeviceAddressReading address = device::readDeviceAddress(options.ip);
    if (!address.address) {
        return usageError(environment, address.problem == device::AddressProblem::InvalidHost
                                           ? said(language, "--ip \"" + printableLine(options.ip) + "\" is no terminal address",
                                                  "--ip “" + printableLine(options.ip) + "”不是终端地址 - 只写 IP 地址，不带端口")
                                           : std::string(device::kInvalidIpAddress) + " \"" +
                                                 printableLine(options.ip) + "\"");
    }

    std::string pass = options.pass;
    if (options.passFromStdin) {
        std::optional<std::string> typed =
            readPassword(environment, said(language, "Password of " + options.ip + ": ", options.ip + " 的密码："));
        if (!typed) return kExitInterrupted;
        pass = std::move(*typed);
    }
    // Nothing blank by mistake: a terminal may take an empty password or URL.
    const std::string& value = isPassword ? options.newPass : options.url;
    if (!options.allowEmpty) {
        if (pass.empty()) {
            return usageError(environment, said(language, "the password is empty; --allow-empty sends it anyway",
                                                "密码为空 - 给出密码；--allow-empty 则照空发送"));
        }
        if (value.empty()) {
            const std::string option = isPassword ? "--new-pass" : "--url";
            return usageError(environment, said(language, option + " is empty; --allow-empty sends it anyway",
                                                option + " 为空 - 给出它的值；--allow-empty 则照空发送"));
        }
    }

    fleet::FieldMap fields;
    fields.setText(commands::deviceIpControl, options.ip);
    fields.setText("pass", pass);
    fields.setText(setting->valueControl, value);
    fields.setText(commands::intervalControl, options.interval);
    if (setting->hasBase64Switch) fields.setChecked(setting->base64Control, options.base64 == "on");

    RequestInFlight request(*setting, std::move(fields), std::chrono::seconds(options.deadline));
    const std::optional<fleet::SentSetting> sent = request.wait(environment.interrupted);
    if (!sent) {
        environment.err << said(language, "Interrupted: the terminal may or may not have taken the setting.",
                                "已中断：终端可能已接受也可能没有接受该设置 - 在终端上查看，或重新发送")
                        << "\n";
        return kExitInterrupted;
    }
    const fleet::ReportRow& row = sent->row;
    // What the window logs: the answer, a line break, label and verdict; or
    // "接口设置失败" after the failure message.
    if (row.answer.empty()) {
        if (sent->windowText != commands::msgSetFailed) environment.err << printable(sent->windowText) << "\n";
        environment.out << commands::msgSetFailed << "\n";
        return kExitFailed;
    }
    // The verdict holds the terminal's own reason for a refusal: on one line
    // and escaped like the answer, it cannot pass for another verdict.
    environment.out << printable(row.answer) << "\n" << printableLine(sent->windowText) << "\n";
    return row.result == fleet::RowResult::Ok ? kExitOk : kExitFailed;
}

}  // namespace

Subcommand addSetCommand(CLI::App& app, Environment& environment)
{
    auto options = std::make_shared<SetOptions>();
    const text::Language language = environment.language;
    CLI::App* set = app.add_subcommand("set", said(language, "Send one setting to one terminal, like one button of the window.", "向一台终端发送一项设置，如同主窗口的一个按钮。"));
    set->add_option("SETTING", options->setting,
                    said(language, "password, heartbeat, task, task-result, photo, event, qrcode, identify or portrait", "password、heartbeat、task、task-result、photo、event、qrcode、identify 或 portrait"))
        ->required();
    set->add_option("--ip", options->ip, said(language, "The terminal's IP address", "终端的 IP 地址"))->required();
    options->passOption =
        set->add_option("--pass", options->pass, said(language, "The terminal's password (this or --pass-stdin is required)", "终端的密码（此项或 --pass-stdin 必需其一）"));
    set->add_flag("--pass-stdin", options->passFromStdin,
                  said(language, "Read the password from standard input instead: its first line, or typed unseen at a prompt", "改从标准输入读取密码：读第一行，或在提示下输入（不显示）"))
        ->excludes(options->passOption);
    options->urlOption =
        set->add_option("--url", options->url, said(language, "The callback URL (required for every setting but password)", "回调地址（除 password 外的每项设置都需要）"));
    options->intervalOption =
        set->add_option("--interval", options->interval, said(language, "Heartbeat interval in seconds, 1 to 3600", "心跳间隔（秒），1 到 3600"))
            ->type_name("N")
            ->capture_default_str();
    options->base64Option = set->add_option("--base64", options->base64, said(language, "Base64 switch of photo and identify", "photo 和 identify 的 Base64 开关"))
                                ->check(CLI::IsMember({"on", "off"}))
                                ->capture_default_str();
    options->newPassOption =
        set->add_option("--new-pass", options->newPass, said(language, "The new password (required for password)", "新密码（password 需要）"));
    set->add_option("--deadline", options->deadline, said(language, "Seconds the request may take in all, name lookup included", "请求最多用时（秒），含名称解析"))
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    set->add_flag("--allow-empty", options->allowEmpty,
                  said(language, "Send an empty password, new password or URL (to clear a callback) instead of refusing it", "发送空的密码、新密码或地址（用于清除回调），而不是拒绝"));
    describeCommand(set,
                    {"callbacksetup-cli set heartbeat --ip 192.168.1.21 --pass-stdin "
                     "--url http://192.168.1.5:8888/heartbeat --interval 30",
                     "callbacksetup-cli set password --ip 192.168.1.21 --pass-stdin --new-pass N3w-Secret"},
                    {{kExitOk, said(language, "the terminal accepted the setting", "终端接受了设置")},
                     {kExitFailed, said(language, "the terminal refused it, or gave no answer", "终端拒绝了设置，或没有回答")},
                     {kExitUsage, said(language, "bad input: nothing was sent", "输入有误：什么也没有发送")},
                     {kExitInterrupted, said(language, "interrupted (Ctrl+C)", "被中断（Ctrl+C）")}}, language);
    return {set, [options, &environment] { return runSet(*options, environment); }};
}

}  // namespace cli
