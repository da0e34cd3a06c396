#include "fleet/RunPlan.h"

#include "fleet/PartialReport.h"
#include "fleet/Report.h"

#include "listener/LocalAddress.h"
#include "text/FileBytes.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace fleet {

namespace {

RunRefusal refusal(RefusalReason reason)
{
    RunRefusal made;
    made.reason = reason;
    return made;
}

RunRefusal aboutRow(RefusalReason reason, const std::vector<Terminal>& terminals, std::size_t row)
{
    RunRefusal made = refusal(reason);
    made.row = row;
    made.terminal = terminals[row];
    return made;
}

RunCheck refused(RunRefusal why)
{
    return {std::nullopt, std::move(why)};
}

bool contains(const SettingList& settings, const SettingName* setting)
{
    return std::find(settings.begin(), settings.end(), setting) != settings.end();
}

bool isIpLiteral(const std::string& host)
{
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    return !ec;
}

// The first password a job lacks, with the job's list row.
std::optional<RunRefusal> checkPasswords(const RunInput& input, const std::vector<TerminalJob>& jobs)
{
    const std::optional<MissingPassword> missing =
        findMissingPassword(jobs, input.fields, input.unopenedPasswords, input.allowEmpty);
    if (!missing) return std::nullopt;
    RefusalReason reason = RefusalReason::PasswordUnopened;
    switch (missing->why) {
    case MissingPassword::Why::Unopened: reason = RefusalReason::PasswordUnopened; break;
    case MissingPassword::Why::EmptyInConfig: reason = RefusalReason::PasswordEmptyInSettings; break;
    case MissingPassword::Why::EmptyInList: reason = RefusalReason::PasswordEmptyInList; break;
    }
    // Jobs hold copies of the list's entries; the list is checked to name each address once.
    const auto listed = std::find_if(input.terminals.begin(), input.terminals.end(), [&](const Terminal& terminal) {
        return terminal.ip == missing->job->terminal.ip;
    });
    RunRefusal made = listed != input.terminals.end()
                          ? aboutRow(reason, input.terminals, static_cast<std::size_t>(listed - input.terminals.begin()))
                          : refusal(reason);
    if (!made.row) made.terminal = missing->job->terminal;
    made.password = missing->which == MissingPassword::Which::New ? PasswordKind::New : PasswordKind::Current;
    return made;
}

// The URL must be one this computer could listen on; whether its host is one
// of this computer's is only known when starting.
std::optional<RunRefusal> checkArrival(const RunInput& input, const SettingList& sendable, RunPlan& plan)
{
    if (!input.arrival) return std::nullopt;
    const SettingName* heartbeat = findSetting("heartbeat");
    if (!contains(sendable, heartbeat)) {
        RunRefusal made = refusal(RefusalReason::ArrivalNeedsSetting);
        made.setting = heartbeat;
        return made;
    }
    const std::string& url = input.arrival->heartbeatUrl;
    const std::optional<listener::HttpUrl> parsed = listener::parseHttpUrl(url);
    if (!parsed) {
        RunRefusal made = refusal(RefusalReason::ArrivalUrlNotHttp);
        made.subject = url;
        return made;
    }
    if (!input.arrival->hostNamesAllowed && !isIpLiteral(parsed->host)) {
        RunRefusal made = refusal(RefusalReason::ArrivalHostNotIp);
        made.subject = parsed->host;
        return made;
    }
    plan.arrival = ArrivalTarget{parsed->host, parsed->port};
    return std::nullopt;
}

std::optional<RunRefusal> checkReportTarget(const ReportTarget& target)
{
    RunRefusal made = refusal(RefusalReason::ReportUnwritable);
    made.subject = target.path;
    if (target.path.empty()) return made;
    const std::filesystem::path path = text::pathFromUtf8(target.path);
    if (text::pathExists(path) && !target.replaceExisting) {
        made.reason = RefusalReason::ReportExists;
        return made;
    }
    // A .partial of that name is what a killed run left: the rows it holds
    // are the only record of what that run sent.
    const std::string partial = partialReportName(target.path);
    if (text::pathExists(text::pathFromUtf8(partial)) && !target.replaceExisting) {
        made.reason = RefusalReason::ReportExists;
        made.subject = partial;
        return made;
    }
    if (target.createFolder && path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            made.detail = ec.message();
            return made;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<RunRefusal> checkList(const std::vector<Terminal>& terminals, const SettingList& sendable)
{
    if (terminals.empty()) return refusal(RefusalReason::EmptyList);
    std::map<std::string, std::size_t> rowByAddress;
    for (std::size_t row = 0; row < terminals.size(); ++row) {
        const ListedAddress address = readListedAddress(terminals[row].ip);
        if (address.problem) {
            RunRefusal made = aboutRow(RefusalReason::InvalidAddress, terminals, row);
            made.detail = *address.problem;
            return made;
        }
        const auto [first, added] = rowByAddress.emplace(address.ip, row);
        if (!added) {
            RunRefusal made = aboutRow(RefusalReason::DuplicateAddress, terminals, row);
            made.firstRow = first->second;
            return made;
        }
    }
    if (sendable.empty()) return refusal(RefusalReason::NothingChosen);
    return std::nullopt;
}

RunCheck checkRun(const RunInput& input)
{
    const SettingList& sendable = input.retryRows ? input.retryable : input.chosen;
    if (std::optional<RunRefusal> why = checkList(input.terminals, sendable)) return refused(std::move(*why));

    RunPlan plan;
    plan.terminals = input.terminals;
    plan.fields = input.fields;
    if (input.retryRows) {
        const std::vector<UnfinishedTerminal> unfinished =
            unfinishedTerminals(*input.retryRows, input.chosen,
                                isPartialReportName(input.retryReportPath) ? ReportEnd::CutOff : ReportEnd::Unknown);
        const std::vector<ReportRow> rows = withMissingRows(*input.retryRows, unfinished);
        RetryPlan retry = planRetry(rows, input.terminals,
                                    {input.retryable, input.chosen, input.arrival.has_value(), input.resendToEvery});
        if (retry.anotherSite) return refused(refusal(RefusalReason::AnotherSite));
        plan.jobs = std::move(retry.jobs);
        plan.carried = std::move(retry.carried);
        plan.retry = RetryCounts{input.retryRows->size(), retry.unreportedTerminals, retry.unlistedTerminals,
                                 unfinished.size()};
    } else {
        for (const Terminal& terminal : input.terminals) plan.jobs.push_back({terminal, input.chosen, false});
    }

    if (std::optional<RunRefusal> why = checkPasswords(input, plan.jobs)) return refused(std::move(*why));
    if (std::optional<RunRefusal> why = checkArrival(input, sendable, plan)) return refused(std::move(*why));
    return {std::move(plan), std::nullopt};
}

RunStart startRun(const RunPlan& plan, const ReportTarget& target)
{
    if (std::optional<RunRefusal> why = checkReportTarget(target)) return {std::nullopt, std::move(why)};

    StartedRun run;
    if (plan.arrival) {
        const listener::LocalHostCheck local = listener::checkLocalHost(plan.arrival->host);
        if (!local.local) {
            RunRefusal made = refusal(RefusalReason::ArrivalHostNotLocal);
            made.subject = plan.arrival->host;
            made.port = plan.arrival->port;
            made.detail = local.errorText;
            return {std::nullopt, std::move(made)};
        }
        ArrivalCheck::Start started = ArrivalCheck::listenOn(local.address, plan.arrival->port);
        if (!started.check) {
            RunRefusal made = refusal(RefusalReason::ArrivalCannotListen);
            made.subject = local.address;
            made.port = plan.arrival->port;
            made.detail = started.errorText;
            return {std::nullopt, std::move(made)};
        }
        run.arrivals = std::move(started.check);
    }

    std::error_code error;
    run.report = ReportWriter::open(target.path, plan.carried, error);
    if (!run.report) {
        RunRefusal made = refusal(RefusalReason::ReportUnwritable);
        made.subject = target.path;
        made.error = error;
        return {std::nullopt, std::move(made)};
    }
    return {std::move(run), std::nullopt};
}

}  // namespace fleet
