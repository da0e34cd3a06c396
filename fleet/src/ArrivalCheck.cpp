#include "fleet/ArrivalCheck.h"

#include "listener/LocalAddress.h"
#include "listener/LocalTime.h"
#include "listener/RefusalNote.h"

#include <algorithm>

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

ArrivalCheck::Start ArrivalCheck::start(const std::string& heartbeatUrl) {
    const std::optional<listener::HttpUrl> url = listener::parseHttpUrl(heartbeatUrl);
    if (!url) {
        return {nullptr, "--verify: the heartbeat URL \"" + heartbeatUrl +
                             "\" is not an http:// URL this computer can listen on"};
    }
    const listener::LocalHostCheck local = listener::checkLocalHost(url->host);
    if (!local.local) {
        return {nullptr, "--verify: the heartbeat URL's host " + url->host +
                             " is not an address of this computer, so its callbacks cannot be checked here"};
    }
    Start started = listenOn(local.address, url->port);
    if (!started.check) started.errorText = "--verify: " + started.errorText;
    return started;
}

ArrivalCheck::Start ArrivalCheck::listenOn(const std::string& localAddress, std::uint16_t port) {
    std::unique_ptr<ArrivalCheck> check(new ArrivalCheck(localAddress, port));
    const listener::StartOutcome started = check->server_.start();
    if (started.failed) return {nullptr, started.errorText};
    return {std::move(check), {}};
}

void ArrivalCheck::wait(const std::vector<TerminalOutcome>& outcomes, std::chrono::seconds within,
                        const std::atomic<bool>& interrupted) {
    std::vector<std::string> awaited;
    for (const TerminalOutcome& outcome : outcomes) {
        if (heartbeatAccepted(outcome)) awaited.push_back(outcome.terminal.ip);
    }
    listener::ServeLimits limits;
    limits.within = within;
    limits.interrupted = &interrupted;
    waiter_.serve(table_, std::move(awaited), limits);
}

void ArrivalCheck::stop() { server_.stop(); }

bool heartbeatAccepted(const TerminalOutcome& outcome) {
    return std::any_of(outcome.rows.begin(), outcome.rows.end(), [](const ReportRow& row) {
        return row.setting == "heartbeat" && row.result == RowResult::Ok;
    });
}

std::size_t awaitedCallbacks(const std::vector<TerminalOutcome>& outcomes)
{
    return static_cast<std::size_t>(std::count_if(outcomes.begin(), outcomes.end(), heartbeatAccepted));
}

ReportRow arrivalRow(const TerminalOutcome& outcome, const std::optional<listener::SenderRecord>& record,
                            std::chrono::seconds within, bool interrupted) {
    ReportRow row;
    row.ip = outcome.terminal.ip;
    row.name = outcome.terminal.name;
    row.setting = kArrivalSetting;
    if (!heartbeatAccepted(outcome)) {
        row.result = RowResult::Skipped;
        row.message = "not checked: the heartbeat setting was not ok";
    } else if (record && record->count > 0 && record->first) {
        row.result = RowResult::Ok;
        row.message = "first callback " + listener::formatLocalTime(*record->first) + " " + record->firstPath;
    } else if (interrupted) {
        row.result = RowResult::Skipped;
        row.message = "not checked: interrupted";
    } else {
        row.result = RowResult::Failed;
        row.message = "no callback within " + std::to_string(within.count()) + " s";
        if (record && record->refused > 0) row.message += "; " + listener::refusalNote(*record);
    }
    return row;
}

}  // namespace fleet
