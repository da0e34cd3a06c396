#include "fleet/TerminalRun.h"

#include "fleet/Report.h"

#include "text/IntegerConversion.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

namespace fleet {

namespace {

constexpr std::array<std::pair<RowResult, std::string_view>, 5> kResultNames{{
    {RowResult::Ok, "ok"},
    {RowResult::Refused, "refused"},
    {RowResult::Unconfirmed, "unconfirmed"},
    {RowResult::Failed, "failed"},
    {RowResult::Skipped, "skipped"},
}};

// The command's transport, recording what the device client said besides
// the text the command sees.
class RecordingTransport : public commands::DeviceTransport {
public:
    RecordingTransport(const RequestFunction& request, const TerminalLimits& limits)
        : request_(request), limits_(limits)
    {
    }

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
    device::AnswerDoubt lastAnswerDoubt() const override { return outcome_.answerDoubt; }

private:
    std::string exchange(device::Method method, const commands::ParamList& paramList,
                         const std::string& path, const std::string& deviceIp)
    {
        outcome_ = request_(method, paramList, path, deviceIp, limits_);
        return outcome_.responseText;
    }

    const RequestFunction& request_;
    const TerminalLimits& limits_;
    device::RequestOutcome outcome_;
};

ReportRow rowFor(const Terminal& terminal, const SettingName& setting)
{
    ReportRow row;
    row.ip = terminal.ip;
    row.name = terminal.name;
    row.setting = setting.name;
    row.time = localTimeNow();
    return row;
}

RowResult rowResult(commands::Verdict verdict)
{
    switch (verdict) {
    case commands::Verdict::Ok: return RowResult::Ok;
    case commands::Verdict::Refused: return RowResult::Refused;
    case commands::Verdict::Unconfirmed: return RowResult::Unconfirmed;
    case commands::Verdict::Failed: break;
    }
    return RowResult::Failed;
}

// The label and verdict the window logs for an answer.
std::string windowVerdict(const commands::SettingCommand& command, const commands::AnswerVerdict& answer)
{
    switch (answer.verdict) {
    case commands::Verdict::Ok: return command.label + commands::msgSetOk;
    case commands::Verdict::Refused:
        return command.label + commands::msgSetRefused +
               (answer.terminalMessage.empty() ? "" : ": " + answer.terminalMessage);
    case commands::Verdict::Unconfirmed:
        return command.label + ": " +
               std::string(answer.doubt == commands::Doubt::None ? commands::doubtText(commands::Doubt::NoVerdict)
                                                                  : commands::doubtText(answer.doubt));
    case commands::Verdict::Failed: break;
    }
    return commands::msgSetFailed;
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

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void setCause(ReportRow& row, Cause cause, Language language, std::string_view detail)
{
    row.cause = cause;
    row.message = causeMessage(cause, language, detail);
}

namespace {

// The detail of a message made as causeMessage makes it from `text`: "" when
// the message is the text alone, nullopt when it is not made so.
std::optional<std::string_view> detailAfter(std::string_view message, std::string_view text)
{
    if (!message.starts_with(text)) return std::nullopt;
    const std::string_view rest = message.substr(text.size());
    if (rest.empty()) return rest;
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{" (", ")"}, {"（", "）"}}) {
        if (rest.size() >= open.size() + close.size() && rest.starts_with(open) && rest.ends_with(close))
            return rest.substr(open.size(), rest.size() - open.size() - close.size());
    }
    return std::nullopt;
}

// The words this program put into a detail, in the other language; the
// terminal's and the system's own words stay as they are.
std::string translatedDetail(Cause cause, std::string_view detail, Language to)
{
    const bool toChinese = to == Language::Chinese;
    const std::string_view from = toChinese ? " s" : " 秒";
    const auto seconds = [&](std::string_view text) -> std::optional<std::string> {
        if (!text.ends_with(from)) return std::nullopt;
        const std::string_view number = text.substr(0, text.size() - from.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        return std::string(number) + (toChinese ? " 秒" : " s");
    };
    switch (cause) {
    case Cause::Deadline:
        if (std::optional<std::string> text = seconds(detail)) return *text;
        break;
    case Cause::Arrived: {
        const std::string_view first = toChinese ? "first " : "首次 ";
        if (detail.starts_with(first)) return (toChinese ? "首次 " : "first ") + std::string(detail.substr(first.size()));
        break;
    }
    case Cause::NoCallback: {
        const std::string_view waited = toChinese ? "waited " : "等待了 ";
        const std::string_view separator = toChinese ? "; " : "；";
        if (!detail.starts_with(waited)) break;
        const std::string_view rest = detail.substr(waited.size());
        const std::size_t end = rest.find(separator);
        std::optional<std::string> text = seconds(rest.substr(0, end));
        if (!text) break;
        std::string translated = (toChinese ? "等待了 " : "waited ") + *text;
        if (end != std::string_view::npos)
            translated += (toChinese ? "；" : "; ") + std::string(rest.substr(end + separator.size()));
        return translated;
    }
    default: break;
    }
    return std::string(detail);
}

}  // namespace

std::string rowMessage(const ReportRow& row, Language language)
{
    if (detailAfter(row.message, causeText(row.cause, language))) return row.message;
    const Language other = language == Language::Chinese ? Language::English : Language::Chinese;
    if (const std::optional<std::string_view> detail = detailAfter(row.message, causeText(row.cause, other)))
        return causeMessage(row.cause, language, translatedDetail(row.cause, *detail, language));
    // A report of an older version, whose messages were sentences of their
    // own: the result and cause say what happened, the table says it, and the
    // sentence follows unless it is English words the Chinese reader was
    // never meant to read ("not sent: interrupted", "Connect timed out.").
    const bool english = std::any_of(row.message.begin(), row.message.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (language == Language::Chinese && english) return causeText(row.cause, language);
    return causeMessage(row.cause, language, row.message);
}

void renderMessages(std::vector<ReportRow>& rows, Language language)
{
    for (ReportRow& row : rows) row.message = rowMessage(row, language);
}

std::string sentValue(const SettingName& setting, const commands::FieldValues& fields)
{
    if (std::string_view(setting.name) == "password") return {};
    std::string value = fields.text(setting.valueControl);
    const auto add = [&value](const std::string& part) { value += (value.empty() ? "" : " ") + part; };
    if (setting.command().checksInterval) add("interval=" + fields.text(commands::intervalControl));
    if (setting.hasBase64Switch) add(fields.checked(setting.base64Control) ? "base64=on" : "base64=off");
    return value;
}

RequestFunction deviceRequest()
{
    return [](device::Method method, const device::ParamList& paramList, const std::string& path,
              const std::string& deviceIp, const TerminalLimits& limits) {
        device::RequestSettings settings = device::RequestSettings::forMethod(method);
        settings.deadline = limits.deadline;
        settings.lookupTimeout = limits.lookupTimeout;
        return device::sendDeviceRequest(method, paramList, path, deviceIp, settings);
    };
}

SentSetting sendSetting(const SettingName& setting, const commands::FieldValues& fields,
                        const RequestFunction& request, const TerminalLimits& limits, Language language)
{
    SentSetting sent;
    sent.row.ip = fields.text(commands::deviceIpControl);
    sent.row.setting = setting.name;
    sent.row.time = localTimeNow();
    const commands::SettingCommand& command = setting.command();

    RecordingTransport transport(request, limits);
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
        setCause(sent.row, Cause::InvalidValue, language, *run.plainMessage);
        sent.windowText = *run.plainMessage;
        return sent;
    }
    sent.row.value = sentValue(setting, fields);
    if (outcome.failed) {
        sent.row.result = RowResult::Failed;
        setCause(sent.row, causeOfFailure(outcome), language, failureDetail(outcome));
        sent.failureKind = outcome.failureKind;
        sent.windowText = outcome.failureMessage;
    } else {
        sent.row.result = rowResult(run.answer.verdict);
        sent.row.answer = reportAnswer(outcome.responseText, outcome.answerDoubt == device::AnswerDoubt::TooLong
                                                                 ? AnswerRead::StoppedAtLimit
                                                                 : AnswerRead::Whole);
        const Cause cause = causeOfVerdict(run.answer.verdict, run.answer.doubt);
        // An unconfirmed answer's detail says why it confirms nothing (cut short,
        // compressed) where its cause alone does not; a refusal's is the terminal's reason.
        const bool doubtIsTheDetail = cause == Cause::Unconfirmed && run.answer.doubt != commands::Doubt::None &&
                                      run.answer.doubt != commands::Doubt::NoVerdict;
        setCause(sent.row, cause, language,
                 doubtIsTheDetail ? std::string(commands::doubtText(run.answer.doubt)) : run.answer.terminalMessage);
        sent.windowText = windowVerdict(command, run.answer);
    }
    return sent;
}

FieldMap terminalFields(const TerminalJob& job, const FieldMap& shared)
{
    FieldMap fields = shared;
    fields.setText(commands::deviceIpControl, job.terminal.ip);
    if (job.passwordChanged)
        fields.setText("pass", shared.text("newPass"));
    else if (job.terminal.password)
        fields.setText("pass", *job.terminal.password);
    return fields;
}

std::vector<ReportRow> runTerminal(const TerminalJob& job, const FieldMap& shared,
                                   const RequestFunction& request, const TerminalPace& pace)
{
    const auto start = std::chrono::steady_clock::now();
    const TerminalLimits limits{start + pace.deadline, kLookupTimeout};
    FieldMap fields = terminalFields(job, shared);
    const RequestFunction sendOrFail =
        job.unreachable
            ? RequestFunction([&failure = job.unreachable->outcome](device::Method, const device::ParamList&,
                                                                   const std::string&, const std::string&,
                                                                   const TerminalLimits&) { return failure; })
            : request;

    std::vector<ReportRow> rows;
    std::optional<Cause> skipCause;
    const auto keep = [&](ReportRow row) {
        if (pace.rowDone) pace.rowDone(row);
        rows.push_back(std::move(row));
    };
    for (const SettingName* setting : job.settings) {
        if (!skipCause && pace.cancel.load()) skipCause = Cause::Interrupted;
        if (skipCause) {
            ReportRow row = rowFor(job.terminal, *setting);
            setCause(row, *skipCause, pace.language);
            keep(std::move(row));
            continue;
        }
        SentSetting sent;
        if (std::chrono::steady_clock::now() >= *limits.deadline) {
            // The time ran out between two requests: this one counts as abandoned.
            sent.row = rowFor(job.terminal, *setting);
            sent.failureKind = device::FailureKind::Deadline;
        } else {
            sent = sendSetting(*setting, fields, sendOrFail, limits, pace.language);
            if (job.unreachable) sent.row.ms = job.unreachable->ms;
        }
        sent.row.name = job.terminal.name;
        if (std::string_view(setting->name) == "password" && sent.row.result == RowResult::Ok)
            fields.setText("pass", shared.text("newPass"));
        if (sent.failureKind == device::FailureKind::Deadline) {
            sent.row.result = RowResult::Failed;
            setCause(sent.row, Cause::Deadline, pace.language, secondsText(pace.deadline, pace.language));
        }
        skipCause = skipCauseAfter(sent.failureKind);
        keep(std::move(sent.row));
    }
    return rows;
}

std::vector<ReportRow> skippedRows(const TerminalJob& job, Cause cause, Language language)
{
    std::vector<ReportRow> rows;
    for (const SettingName* setting : job.settings) {
        ReportRow row = rowFor(job.terminal, *setting);
        setCause(row, cause, language);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace fleet
