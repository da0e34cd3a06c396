#pragma once
// The arrival check of a batch run: a receiver on the heartbeat URL's port while the settings
// go out, then a wait for the first callback of each terminal whose
// heartbeat setting was accepted, and one "arrival" row per terminal.

#include "fleet/FleetRunner.h"

#include "listener/CallbackServer.h"
#include "listener/CallbackTable.h"
#include "listener/CallWaiter.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fleet {

inline constexpr const char* kArrivalSetting = "arrival";

class ArrivalCheck {
public:
    struct Start {
        std::unique_ptr<ArrivalCheck> check;
        std::string errorText;  // set when it could not start; names the host
    };
    // Listens on the port of `heartbeatUrl`, on the address its host names,
    // which must be one of this computer's.
    static Start start(const std::string& heartbeatUrl);
    // Listens on `localAddress` (an IP literal of this computer, as
    // listener::checkLocalHost gives it) without looking anything up.
    static Start listenOn(const std::string& localAddress, std::uint16_t port);

    // Waits until every terminal of `outcomes` whose heartbeat setting was
    // ok has called, `within` has passed, or `interrupted` is set.
    void wait(const std::vector<TerminalOutcome>& outcomes, std::chrono::seconds within,
              const std::atomic<bool>& interrupted);
    // Ends listening; the table stays.
    void stop();

    const listener::CallbackTable& table() const { return table_; }
    std::string where() const { return where_; }

private:
    ArrivalCheck(const std::string& address, std::uint16_t port);

    listener::CallbackTable table_;
    listener::CallWaiter waiter_;
    listener::CallbackServer server_;
    std::string where_;
};

// Whether the terminal's heartbeat row is "ok".
bool heartbeatAccepted(const TerminalOutcome& outcome);
// How many terminals that is: those an arrival check waits for.
std::size_t awaitedCallbacks(const std::vector<TerminalOutcome>& outcomes);

// The "arrival" row of one terminal: ok with "first callback HH:MM:SS.mmm
// PATH", failed with "no callback within S s" (followed by what the
// receiver refused from its address, see listener::refusalNote), skipped
// when its heartbeat setting was not ok or the wait was interrupted.
ReportRow arrivalRow(const TerminalOutcome& outcome, const std::optional<listener::SenderRecord>& record,
                            std::chrono::seconds within, bool interrupted);

}  // namespace fleet
