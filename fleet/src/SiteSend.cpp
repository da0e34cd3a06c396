#include "fleet/SiteSend.h"

#include <algorithm>
#include <string_view>

namespace fleet {

std::vector<TerminalOutcome> sendToSite(const std::vector<TerminalJob>& jobs, const FieldMap& fields,
                                        const SendSettings& settings, const FleetStop& stop,
                                        const TerminalFinished& finished, const FleetTick& tick,
                                        const TerminalStarted& started, const RowDone& rowDone, Rollout* rollout,
                                        const std::function<void(RolloutPhase)>& phaseChanged)
{
    const auto work = [fields, request = deviceRequest(), deadline = settings.deadline, language = settings.language](
                          const TerminalJob& job, const std::atomic<bool>& cancel,
                          const std::function<void(const ReportRow&)>& rowDone) {
        return runTerminal(job, fields, request, {deadline, cancel, rowDone, language});
    };
    FleetOptions options{settings.parallel, ReachSweep{}, started, rowDone};
    options.language = settings.language;
    options.rollout = rollout;
    options.phaseChanged = phaseChanged;
    return runFleet(jobs, work, options, stop, finished, tick);
}

std::optional<MissingPassword> findMissingPassword(const std::vector<TerminalJob>& jobs, const FieldMap& fields,
                                                   const std::vector<std::string>& unopenedPasswords,
                                                   bool allowEmpty)
{
    const auto opens = [&](const char* control) {
        return std::find(unopenedPasswords.begin(), unopenedPasswords.end(), control) == unopenedPasswords.end();
    };
    for (const TerminalJob& job : jobs) {
        const bool changesPassword =
            std::any_of(job.settings.begin(), job.settings.end(),
                        [](const SettingName* setting) { return std::string_view(setting->name) == "password"; });
        const bool needsNew = job.passwordChanged || changesPassword;
        const bool needsConfigPass = !job.passwordChanged && !job.terminal.password;
        using Which = MissingPassword::Which;
        using Why = MissingPassword::Why;
        for (const auto& [control, which, needed] :
             {std::tuple{"pass", Which::Current, needsConfigPass}, std::tuple{"newPass", Which::New, needsNew}}) {
            if (!needed) continue;
            if (!opens(control)) return MissingPassword{&job, which, Why::Unopened};
            if (fields.text(control).empty() && !allowEmpty) return MissingPassword{&job, which, Why::EmptyInConfig};
        }
        if (job.terminal.password && job.terminal.password->empty() && !allowEmpty)
            return MissingPassword{&job, Which::Current, Why::EmptyInList};
    }
    return std::nullopt;
}

}  // namespace fleet
