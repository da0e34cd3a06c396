#include "fleet/ArrivalCheck.h"

#include "listener/LocalTime.h"
#include "listener/RefusalNote.h"

#include <algorithm>
#include <unordered_map>

namespace fleet {

namespace {

listener::ServerSettings settingsFor(const std::string& address, std::uint16_t port) {
    listener::ServerSettings settings;
    settings.bindAddress = address;
    settings.port = port;
    return settings;
}

}  // namespace

ArrivalCheck::ArrivalCheck(const std::string& address, std::uint16_t port)
    : server_(
          settingsFor(address, port),
          [this](listener::Callback&& callback) {
              table_.record(callback.senderIp, callback.received, callback.target);
              waiter_.notify();
          },
          [this](const listener::Refusal& refusal) { table_.refuse(refusal); }) {
    where_ = (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

ArrivalCheck::Start ArrivalCheck::listenOn(const std::string& localAddress, std::uint16_t port) {
    std::unique_ptr<ArrivalCheck> check(new ArrivalCheck(localAddress, port));
    const listener::StartOutcome started = check->server_.start();
    if (started.failed) return {nullptr, started.errorText};
    return {std::move(check), {}};
}

void ArrivalCheck::wait(const std::vector<TerminalOutcome>& outcomes, const std::vector<ArrivalDue>& due,
                        std::chrono::seconds within, const std::atomic<bool>& interrupted) {
    std::vector<std::string> awaited;
    for (std::size_t i = 0; i < outcomes.size() && i < due.size(); ++i) {
        if (due[i].awaited) awaited.push_back(outcomes[i].terminal.ip);
    }
    listener::ServeLimits limits;
    limits.within = within;
    limits.interrupted = &interrupted;
    waiter_.serve(table_, std::move(awaited), limits);
}

void ArrivalCheck::stop() { server_.stop(); }

namespace {

const ReportRow* heartbeatRow(const std::vector<ReportRow>& rows) {
    const auto found = std::find_if(rows.begin(), rows.end(), [](const ReportRow& row) { return row.setting == "heartbeat"; });
    return found == rows.end() ? nullptr : &*found;
}

// What the arrival row says: the table's text and the first callback, or how long it waited.
std::string arrivalMessage(Cause cause, const std::optional<listener::SenderRecord>& record,
                           std::chrono::seconds within, Language language) {
    switch (cause) {
    case Cause::Arrived:
        return causeMessage(cause, language,
                            (language == Language::Chinese ? "首次 " : "first ") +
                                listener::formatLocalTime(*record->first) + " " + record->firstPath);
    case Cause::NoCallback: {
        std::string detail = (language == Language::Chinese ? "等待了 " : "waited ") + secondsText(within, language);
        // What the receiver refused from the terminal's address tells why nothing arrived.
        if (record && record->refused > 0)
            detail += (language == Language::Chinese ? "；" : "; ") +
                      (language == Language::Chinese ? listener::refusalNoteInChinese(*record)
                                                     : listener::refusalNote(*record));
        return causeMessage(cause, language, detail);
    }
    default: return causeMessage(cause, language);
    }
}

}  // namespace

std::vector<ArrivalDue> arrivalsDue(const std::vector<TerminalOutcome>& outcomes,
                                    const std::vector<ReportRow>& carried) {
    std::unordered_map<std::string, std::vector<ReportRow>> carriedByIp;
    for (const ReportRow& row : carried) carriedByIp[row.ip].push_back(row);
    std::vector<ArrivalDue> due;
    due.reserve(outcomes.size());
    for (const TerminalOutcome& outcome : outcomes) {
        const auto kept = carriedByIp.find(outcome.terminal.ip);
        const std::vector<ReportRow> none;
        const std::vector<ReportRow>& keptRows = kept == carriedByIp.end() ? none : kept->second;
        const bool arrivalKept = std::any_of(keptRows.begin(), keptRows.end(),
                                             [](const ReportRow& row) { return row.setting == kArrivalSetting; });
        const ReportRow* heartbeat = heartbeatRow(outcome.rows);
        if (!heartbeat) heartbeat = heartbeatRow(keptRows);
        const bool heartbeatOk = heartbeat && heartbeat->result == RowResult::Ok;
        due.push_back({!arrivalKept, !arrivalKept && heartbeatOk});
    }
    return due;
}

std::size_t awaitedCallbacks(const std::vector<ArrivalDue>& due)
{
    return static_cast<std::size_t>(
        std::count_if(due.begin(), due.end(), [](const ArrivalDue& one) { return one.awaited; }));
}

ReportRow arrivalRow(const Terminal& terminal, bool awaited, const std::optional<listener::SenderRecord>& record,
                     std::chrono::seconds within, bool interrupted, Language language) {
    ReportRow row;
    row.ip = terminal.ip;
    row.name = terminal.name;
    row.setting = kArrivalSetting;
    if (record && record->count > 0 && record->first) {
        row.result = RowResult::Ok;
        row.cause = Cause::Arrived;
        // The report's time of an arrival is when the first callback came, to the second.
        row.time = listener::formatLocalDateTime(*record->first).substr(0, 19);
    } else if (!awaited) {
        row.result = RowResult::Skipped;
        row.cause = Cause::HeartbeatNotOk;
    } else if (interrupted) {
        row.result = RowResult::Skipped;
        row.cause = Cause::Interrupted;
    } else {
        row.result = RowResult::Failed;
        row.cause = Cause::NoCallback;
    }
    row.message = arrivalMessage(row.cause, record, within, language);
    return row;
}

}  // namespace fleet
