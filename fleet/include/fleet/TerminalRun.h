#pragma once
// One terminal's share of a batch run: its settings sent one after another
// through the window's own commands, each giving one row of the report.

#include "fleet/Causes.h"
#include "fleet/SettingNames.h"
#include "fleet/TerminalList.h"

#include "commands/SettingCommands.h"
#include "device/DeviceRequest.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

// What became of one setting, as commands::judgeAnswer reads the answer.
enum class RowResult {
    Ok,           // a JSON object whose "success" is true
    Refused,      // the terminal said no ("success" false, "false" or 0)
    Unconfirmed,  // an answer that does not say whether the setting took
    Failed,       // no answer: the request failed, or the address was invalid
    Skipped,      // not sent
};

// "ok", "refused", "unconfirmed", "failed", "skipped"
std::string_view resultName(RowResult result);
std::optional<RowResult> resultFromName(std::string_view name);

struct ReportRow {
    std::string ip;
    std::string name;
    std::string setting;
    // What was sent: the URL, with the interval or switch that went with it;
    // never a password. Empty when nothing was sent.
    std::string value;
    RowResult result = RowResult::Skipped;
    Cause cause = Cause::NotSent;
    // The cause's text in the run's language, with the detail behind it.
    std::string message;
    std::string answer;  // the terminal's text, as the report holds it (reportAnswer)
    long long ms = 0;
    std::string time;  // local time of the attempt, "YYYY-MM-DD HH:MM:SS"
};

// Sets the row's cause and its message from the table of causes.
void setCause(ReportRow& row, Cause cause, Language language, std::string_view detail = {});
// The row's message in `language`, from the table of causes: as it is when
// it was made in that language; made in the other one, the cause's text with
// the same detail (the words this program put in it translated); from a
// report of an older version, whose messages were sentences of their own,
// the cause's text (in English with that sentence as the detail).
std::string rowMessage(const ReportRow& row, Language language);
// Every row's message in `language`: rows a retry carries into a new report.
void renderMessages(std::vector<ReportRow>& rows, Language language);

// ReportRow::value of a setting sent with these field values:
// "http://…/heartEdit interval=10", "http://…/photo base64=on", "" for the password.
std::string sentValue(const SettingName& setting, const commands::FieldValues& fields);

// The local time now, as ReportRow::time has it.
std::string localTimeNow();

// The values a command reads, by the name of the window control that holds
// them on the window: the URLs, switches and passwords of the settings file,
// the interval of the command line, and a terminal's IP and password.
class FieldMap : public commands::FieldValues {
public:
    void setText(const std::string& control, std::string value) { texts_[control] = std::move(value); }
    void setChecked(const std::string& control, bool value) { checks_[control] = value; }
    std::string text(const std::string& control) const override;
    // A switch nobody set is on, as the window's boxes start.
    bool checked(const std::string& control) const override;

private:
    std::map<std::string, std::string> texts_;
    std::map<std::string, bool> checks_;
};

// A batch run's limits on one terminal, on top of the usual time-outs.
struct TerminalLimits {
    // Every request to the terminal is abandoned at this point in time.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::optional<std::chrono::milliseconds> lookupTimeout;
};

// Sends one request: the device client's call, or a stand-in in tests.
using RequestFunction =
    std::function<device::RequestOutcome(device::Method, const device::ParamList&, const std::string& path,
                                         const std::string& deviceIp, const TerminalLimits& limits)>;

// The device client on port 8090 with its usual time-outs and the given limits.
RequestFunction deviceRequest();

struct SentSetting {
    ReportRow row;
    device::FailureKind failureKind = device::FailureKind::None;
    // What the window shows for it: the failure message, or the label and
    // verdict ("任务回调地址设置失败: 密码错误").
    std::string windowText;
};

// One setting to the terminal whose IP and password `fields` hold. The row's
// message is in `language`; a refusal's detail is the terminal's own reason.
SentSetting sendSetting(const SettingName& setting, const commands::FieldValues& fields,
                        const RequestFunction& request, const TerminalLimits& limits = {},
                        Language language = Language::English);

// A terminal the sweep before a run could not connect to: the device
// client's failure for that connect, and how long the connect took.
struct ConnectFailure {
    device::RequestOutcome outcome;
    long long ms = 0;
};

struct TerminalJob {
    Terminal terminal;
    SettingList settings;
    // The terminal accepted the new password in an earlier run: every
    // setting goes with the new password.
    bool passwordChanged = false;
    // Set: the first setting fails with this without being sent, as it would
    // have failed to connect, and the rest is skipped.
    std::optional<ConnectFailure> unreachable = {};
};

inline constexpr std::chrono::seconds kDefaultDeadline{60};
inline constexpr std::chrono::milliseconds kLookupTimeout{5000};

// How one terminal's share runs: its overall time and the stop flag.
struct TerminalPace {
    std::chrono::seconds deadline = kDefaultDeadline;
    // Once set no further request starts.
    const std::atomic<bool>& cancel;
    // Called with each row as soon as it is known.
    std::function<void(const ReportRow&)> rowDone = {};
    Language language = Language::English;  // of the rows' messages
};

// The settings-file values with the terminal's IP and the password it takes.
FieldMap terminalFields(const TerminalJob& job, const FieldMap& shared);

// The job's settings in the window's order. A password change goes first;
// once the terminal has accepted it, the later settings use the new password.
// After a connection failure, a read time-out or the deadline the rest is not
// sent, so a dead terminal costs one time-out. The deadline counts from the
// start and takes in the name lookup, which has its own 5 s limit.
// `shared` holds the settings-file values; the terminal's row sets IP and password.
std::vector<ReportRow> runTerminal(const TerminalJob& job, const FieldMap& shared,
                                   const RequestFunction& request, const TerminalPace& pace);

// Rows for a job of which nothing was sent.
std::vector<ReportRow> skippedRows(const TerminalJob& job, Cause cause, Language language);

}  // namespace fleet
