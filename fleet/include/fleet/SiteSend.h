#pragma once
// The sending part of a batch run, the same for every front end: the connect
// sweep, then each reachable terminal's settings through the device client,
// `parallel` terminals at once.

#include "fleet/FleetRunner.h"
#include "fleet/TerminalRun.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fleet {

struct SendSettings {
    int parallel = kDefaultParallel;
    std::chrono::seconds deadline = kDefaultDeadline;  // per terminal, name lookup included
    Language language = Language::English;             // of the rows' messages
};

// `fields` holds the settings-file values and the interval; each job adds
// its terminal's IP and password.
std::vector<TerminalOutcome> sendToSite(const std::vector<TerminalJob>& jobs, const FieldMap& fields,
                                        const SendSettings& settings, const FleetStop& stop,
                                        const TerminalFinished& finished, const FleetTick& tick = {},
                                        const TerminalStarted& started = {}, const RowDone& rowDone = {},
                                        Rollout* rollout = nullptr,
                                        const std::function<void(RolloutPhase)>& phaseChanged = {});

// A password a job needs that is not there: its own or config.ini's, and the
// new one when it is to be changed or was changed earlier.
struct MissingPassword {
    const TerminalJob* job = nullptr;
    enum class Which { Current, New } which = Which::Current;
    enum class Why {
        Unopened,       // config.ini's cannot be opened (another user or computer)
        EmptyInConfig,  // config.ini's is empty
        EmptyInList,    // the terminal's own, in the list, is empty
    } why = Why::Unopened;
};

// The first such password in the jobs' order; `allowEmpty` lets empty ones go.
std::optional<MissingPassword> findMissingPassword(const std::vector<TerminalJob>& jobs, const FieldMap& fields,
                                                   const std::vector<std::string>& unopenedPasswords,
                                                   bool allowEmpty);

}  // namespace fleet
