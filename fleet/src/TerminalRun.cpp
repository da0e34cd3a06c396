#include "fleet/TerminalRun.h"

#include "text/IntegerConversion.h"

#include <array>
#include <chrono>

namespace fleet {

namespace {

constexpr std::array<std::pair<RowResult, std::string_view>, 4> kResultNames{{
    {RowResult::Ok, "ok"},
    {RowResult::Refused, "refused"},
    {RowResult::Failed, "failed"},
    {RowResult::Skipped, "skipped"},
}};

// The command's transport, recording what the device client said besides
// the text the command sees.
class RecordingTransport : public commands::DeviceTransport {
public:
    explicit RecordingTransport(const RequestFunction& request) : request_(request) {}

    std::string devicePost(const commands::ParamList& paramList, const std::string& path,
                           const std::string& deviceIp) override
    {
        return exchange(device::Method::Post, paramList, path, deviceIp);
    }
    std::string devicePut(const commands::ParamList& paramList, const std::string& path,
                          const std::string& deviceIp) override
    {
        return exchange(device::Method::Put, paramList, path, deviceIp);
    }

    const device::RequestOutcome& outcome() const { return outcome_; }

private:
    std::string exchange(device::Method method, const commands::ParamList& paramList,
                         const std::string& path, const std::string& deviceIp)
    {
        outcome_ = request_(method, paramList, path, deviceIp);
        return outcome_.responseText;
    }

    const RequestFunction& request_;
    device::RequestOutcome outcome_;
};

ReportRow rowFor(const Terminal& terminal, const SettingName& setting)
{
    ReportRow row;
    row.ip = terminal.ip;
    row.name = terminal.name;
    row.setting = setting.name;
    return row;
}

}  // namespace

std::string_view resultName(RowResult result)
{
    for (const auto& [value, name] : kResultNames) {
        if (value == result) return name;
    }
    return "failed";
}

std::optional<RowResult> resultFromName(std::string_view name)
{
    for (const auto& [value, known] : kResultNames) {
        if (known == name) return value;
    }
    return std::nullopt;
}

std::string FieldMap::text(const std::string& control) const
{
    const auto found = texts_.find(control);
    return found == texts_.end() ? std::string() : found->second;
}

bool FieldMap::checked(const std::string& control) const
{
    const auto found = checks_.find(control);
    return found == checks_.end() || found->second;
}

RequestFunction deviceRequest()
{
    return [](device::Method method, const device::ParamList& paramList, const std::string& path,
              const std::string& deviceIp) {
        return device::sendDeviceRequest(method, paramList, path, deviceIp);
    };
}

SentSetting sendSetting(const SettingName& setting, const commands::FieldValues& fields,
                        const RequestFunction& request)
{
    SentSetting sent;
    sent.row.ip = fields.text(commands::deviceIpControl);
    sent.row.setting = setting.name;
    const commands::SettingCommand& command = setting.command();

    RecordingTransport transport(request);
    const auto start = std::chrono::steady_clock::now();
    commands::CommandRun run;
    try {
        run = commands::runCommand(command, fields, transport);
    } catch (const text::ConvertError& error) {
        run.plainMessage = std::string(error.what()) + ".";
    }
    sent.row.ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();

    const device::RequestOutcome& outcome = transport.outcome();
    if (run.plainMessage) {
        // The interval check stopped the command: nothing was sent.
        sent.row.result = RowResult::Failed;
        sent.row.message = *run.plainMessage;
    } else if (outcome.failed) {
        sent.row.result = RowResult::Failed;
        sent.row.message = outcome.failureMessage;
        sent.failureKind = outcome.failureKind;
    } else if (outcome.responseText.empty()) {
        sent.row.result = RowResult::Failed;
        sent.row.message = commands::msgSetFailed;
    } else {
        // The log entry is the answer, "\r\n", the label and the verdict.
        const std::string verdict = run.logEntry->substr(outcome.responseText.size() + 2);
        sent.row.result =
            verdict == command.label + commands::msgSetOk ? RowResult::Ok : RowResult::Refused;
        sent.row.message = verdict;
        sent.row.answer = outcome.responseText;
    }
    return sent;
}

std::vector<ReportRow> runTerminal(const TerminalJob& job, const FieldMap& shared,
                                   const RequestFunction& request, const std::atomic<bool>& cancel)
{
    FieldMap fields = shared;
    fields.setText(commands::deviceIpControl, job.terminal.ip);
    if (job.passwordChanged)
        fields.setText("pass", shared.text("newPass"));
    else if (job.terminal.password)
        fields.setText("pass", *job.terminal.password);

    std::vector<ReportRow> rows;
    const char* skipReason = nullptr;
    for (const SettingName* setting : job.settings) {
        if (!skipReason && cancel.load()) skipReason = msgSkippedInterrupted;
        if (skipReason) {
            ReportRow row = rowFor(job.terminal, *setting);
            row.message = skipReason;
            rows.push_back(std::move(row));
            continue;
        }
        SentSetting sent = sendSetting(*setting, fields, request);
        sent.row.name = job.terminal.name;
        if (std::string_view(setting->name) == "password" && sent.row.result == RowResult::Ok)
            fields.setText("pass", shared.text("newPass"));
        if (sent.failureKind == device::FailureKind::Connection) skipReason = msgSkippedNoConnection;
        if (sent.failureKind == device::FailureKind::ReadTimeout) skipReason = msgSkippedSilent;
        rows.push_back(std::move(sent.row));
    }
    return rows;
}

std::vector<ReportRow> skippedRows(const TerminalJob& job, const std::string& message)
{
    std::vector<ReportRow> rows;
    for (const SettingName* setting : job.settings) {
        ReportRow row = rowFor(job.terminal, *setting);
        row.message = message;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace fleet
