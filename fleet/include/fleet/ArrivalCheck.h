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

// What the arrival check owes one terminal of a run.
struct ArrivalDue {
    // It gets an arrival row: not when a retry carries its earlier one,
    // which stays as long as the heartbeat is not sent again.
    bool row = true;
    // Its heartbeat is ok, sent now or carried from the earlier report: its
    // callback is awaited.
    bool awaited = false;
};

class ArrivalCheck {
public:
    struct Start {
        std::unique_ptr<ArrivalCheck> check;
        std::string errorText;  // set when it could not start; names the host
    };
    // Listens on `localAddress` (an IP literal of this computer, as
    // listener::checkLocalHost gives it) without looking anything up.
    static Start listenOn(const std::string& localAddress, std::uint16_t port);

    // Waits until every terminal of `outcomes` whose arrival is awaited
    // (`due`, one per outcome) has called, `within` has passed, or `interrupted` is set.
    void wait(const std::vector<TerminalOutcome>& outcomes, const std::vector<ArrivalDue>& due,
              std::chrono::seconds within, const std::atomic<bool>& interrupted);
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

// One per outcome, in their order; `carried` are the rows a retry keeps.
std::vector<ArrivalDue> arrivalsDue(const std::vector<TerminalOutcome>& outcomes,
                                    const std::vector<ReportRow>& carried);
// How many terminals an arrival check waits for.
std::size_t awaitedCallbacks(const std::vector<ArrivalDue>& due);

// The "arrival" row of one terminal: ok ("arrived", the first callback's
// time and path; the row's time is that callback's) whenever a callback came, whatever its heartbeat's verdict;
// otherwise failed when it was awaited ("no callback", followed by what the
// receiver refused from its address, see listener::refusalNote), skipped
// when its heartbeat was not ok or the wait was interrupted.
ReportRow arrivalRow(const Terminal& terminal, bool awaited, const std::optional<listener::SenderRecord>& record,
                     std::chrono::seconds within, bool interrupted, Language language);

}  // namespace fleet
