#pragma once
// One terminal's share of a batch run: its settings sent one after another
// through the window's own commands, each giving one row of the report.

#include "fleet/SettingNames.h"
#include "fleet/TerminalList.h"

#include "commands/SettingCommands.h"
#include "device/DeviceRequest.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

enum class RowResult {
    Ok,       // the verdict was "设置成功"
    Refused,  // the terminal answered "success": false
    Failed,   // the request failed, the answer was empty, or the address was invalid
    Skipped,  // not sent
};

std::string_view resultName(RowResult result);  // "ok", "refused", "failed", "skipped"
std::optional<RowResult> resultFromName(std::string_view name);

struct ReportRow {
    std::string ip;
    std::string name;
    std::string setting;
    RowResult result = RowResult::Skipped;
    // The failure message, the label and verdict, or why nothing was sent.
    std::string message;
    std::string answer;  // the terminal's text
    long long ms = 0;
};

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

// Sends one request: the device client's call, or a stand-in in tests.
using RequestFunction = std::function<device::RequestOutcome(
    device::Method, const device::ParamList&, const std::string& path, const std::string& deviceIp)>;

// The device client on port 8090 with its usual time-outs.
RequestFunction deviceRequest();

struct SentSetting {
    ReportRow row;
    device::FailureKind failureKind = device::FailureKind::None;
};

// One setting to the terminal whose IP and password `fields` hold.
SentSetting sendSetting(const SettingName& setting, const commands::FieldValues& fields,
                        const RequestFunction& request);

struct TerminalJob {
    Terminal terminal;
    SettingList settings;
    // The terminal accepted the new password in an earlier run: every
    // setting goes with the new password.
    bool passwordChanged = false;
};

// Texts of the rows of settings that were not sent.
inline constexpr const char* msgSkippedNoConnection = "not sent: no connection to the terminal";
inline constexpr const char* msgSkippedSilent = "not sent: the terminal stopped answering";
inline constexpr const char* msgSkippedInterrupted = "not sent: interrupted";

// The job's settings in the window's order. A password change goes first;
// once the terminal has accepted it, the later settings use the new password.
// After a connection failure or a read time-out the rest is not sent, so a
// dead terminal costs one time-out. Once `cancel` is set no request starts.
// `shared` holds the settings-file values; the terminal's row sets IP and password.
std::vector<ReportRow> runTerminal(const TerminalJob& job, const FieldMap& shared,
                                   const RequestFunction& request, const std::atomic<bool>& cancel);

// Rows for a job of which nothing was sent.
std::vector<ReportRow> skippedRows(const TerminalJob& job, const std::string& message);

}  // namespace fleet
