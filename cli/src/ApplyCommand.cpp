// callbacksetup-cli apply: the settings of config.ini to every terminal of a list.

#include "CommandHelp.h"
#include "Console.h"
#include "Progress.h"
#include "Subcommands.h"

#include "fleet/ArrivalCheck.h"
#include "fleet/BatchRun.h"
#include "fleet/FleetRunner.h"
#include "fleet/PlannedRequest.h"
#include "fleet/Report.h"
#include "fleet/ReportWriter.h"
#include "fleet/RunSummary.h"
#include "fleet/SettingChoice.h"
#include "fleet/SettingNames.h"
#include "fleet/SiteSend.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"

#include "settings/SettingsFile.h"

#include "text/FileBytes.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>

namespace cli {

namespace {

struct ApplyOptions {
    std::string terminals;
    std::string config;
    std::string settings;
    std::string interval = "10";
    int parallel = fleet::kDefaultParallel;
    std::string report;
    bool force = false;
    std::string retryFailed;
    int verify = 0;  // seconds to wait for callbacks; 0: no check
    int deadline = static_cast<int>(fleet::kDefaultDeadline.count());
    bool allowEmpty = false;
    bool dryRun = false;
    bool resendChanged = false;
};

std::string where(const std::string& file, const fleet::InputError& error)
{
    return file + (error.line > 0 ? ", line " + std::to_string(error.line) : std::string()) + ": " +
           error.message;
}

// The language of the report's messages; the command line speaks English for now.
constexpr fleet::Language kLanguage = fleet::Language::English;

bool contains(const fleet::SettingList& settings, const char* name)
{
    return std::find(settings.begin(), settings.end(), fleet::findSetting(name)) != settings.end();
}

// One run of apply, in the order it happens: everything is read and checked
// before the first request, so bad input stops the run with nothing sent.
class ApplyRun {
public:
    ApplyRun(const ApplyOptions& options, Environment& environment)
        : options_(options), environment_(environment)
    {
    }

    int run()
    {
        if (const int code = readSettingList(); code != kExitOk) return code;
        if (const int code = readConfig(); code != kExitOk) return code;
        if (const int code = chooseSettings(); code != kExitOk) return code;
        if (const int code = readJobs(); code != kExitOk) return code;
        if (const int code = checkPasswords(); code != kExitOk) return code;
        if (options_.dryRun) return showDryRun();
        if (const int code = startArrivalCheck(); code != kExitOk) return code;
        if (const int code = openReport(); code != kExitOk) return code;
        send();
        if (environment_.stopNow.load()) return stopNow();
        showArrivals();
        return finish();
    }

private:
    int readSettingList()
    {
        if (options_.settings.empty()) {
            settings_ = fleet::defaultSettings();
        } else {
            fleet::SettingListParse parse = fleet::parseSettingList(options_.settings);
            if (parse.unknownName)
                return usageError(environment_, "unknown setting \"" + *parse.unknownName + "\" in --settings");
            settings_ = std::move(parse.settings);
        }
        // A bad interval is refused before any file is read.
        if (contains(settings_, "heartbeat") && !intervalAccepted(options_.interval, environment_)) return kExitUsage;
        return kExitOk;
    }

    // The URLs, switches and passwords exactly as the window loads them. A
    // stored password that cannot be opened only matters to terminals that need it.
    int readConfig()
    {
        configPath_ = options_.config.empty() ? environment_.defaultConfigPath : options_.config;
        if (configPath_.empty() || !text::readFileBytes(text::pathFromUtf8(configPath_)))
            return usageError(environment_, "cannot read the settings file " + configPath_);
        const auto protector = settings::makePlatformProtector();
        const settings::LoadOutcome loaded =
            settings::loadSettings(configPath_, *protector, settings::UnopenedPassword::LoadTheRest);
        if (loaded.failed && loaded.unopenedPasswords.empty())
            return usageError(environment_, "cannot read the settings file " + configPath_);
        unopened_ = loaded.unopenedPasswords;
        settings::applyLoadedSettings(
            loaded, {[this](const std::string& control, const std::string& text) { fields_.setText(control, text); },
                     [this](const std::string& control, bool checked) { fields_.setChecked(control, checked); }});
        fields_.setText(commands::intervalControl, options_.interval);
        return kExitOk;
    }

    bool hasValue(const fleet::SettingName& setting) const
    {
        return fleet::settingHasValue(setting, fields_, unopened_);
    }

    bool opens(const std::string& control) const
    {
        return std::find(unopened_.begin(), unopened_.end(), control) == unopened_.end();
    }

    // By default only settings with a value go out; a named one without a
    // value needs --allow-empty, so that nobody clears a callback by mistake.
    int chooseSettings()
    {
        fleet::SettingList chosen, leftOut;
        for (const fleet::SettingName* setting : settings_) {
            if (hasValue(*setting) || options_.allowEmpty)
                chosen.push_back(setting);
            else
                leftOut.push_back(setting);
        }
        if (!leftOut.empty() && !options_.settings.empty()) {
            return usageError(environment_, configPath_ + " has no value for " + fleet::joinNames(leftOut) +
                                                " named in --settings; --allow-empty sends it empty");
        }
        if (!leftOut.empty()) {
            environment_.err << "note: not sending " << fleet::joinNames(leftOut) << ": " << configPath_
                             << " has no URL for them\n";
        }
        for (const fleet::SettingName* setting : chosen) {
            if (fields_.text(setting->valueControl).empty() && opens(setting->valueControl)) {
                environment_.err << "warning: " << setting->name << " is sent empty (--allow-empty)\n";
            }
        }
        settings_ = std::move(chosen);
        // A retry may also send again the settings it was not asked for by
        // default (a password change), as long as they have a value.
        for (const fleet::SettingName& setting : fleet::settingNames()) {
            const bool named = options_.settings.empty() || contains(settings_, setting.name);
            if (named && (hasValue(setting) || options_.allowEmpty)) retryable_.push_back(&setting);
        }
        if (contains(settings_, "heartbeat") || (!options_.retryFailed.empty() && contains(retryable_, "heartbeat"))) {
            if (!intervalAccepted(options_.interval, environment_)) return kExitUsage;
        }
        if (settings_.empty() && options_.retryFailed.empty())
            return usageError(environment_, "nothing to send: " + configPath_ + " has no URL for any setting asked for");
        return kExitOk;
    }

    int readJobs()
    {
        if (options_.terminals.empty()) {
            return usageError(environment_, options_.retryFailed.empty()
                                                ? "--terminals is required"
                                                : "--retry-failed needs --terminals: the list the report was made "
                                                  "from, for the passwords");
        }
        fleet::TerminalList list = fleet::readTerminalFile(options_.terminals);
        if (list.error) return usageError(environment_, where(options_.terminals, *list.error));
        for (const fleet::DuplicateTerminal& duplicate : list.duplicates) {
            environment_.err << "warning: " << printableLine(duplicate.ip) << " is a duplicate in "
                             << options_.terminals << " (lines " << duplicate.firstLine << " and "
                             << duplicate.line << "); it is sent once\n";
        }
        terminals_ = std::move(list.terminals);

        if (options_.retryFailed.empty()) {
            for (const fleet::Terminal& terminal : terminals_) jobs_.push_back({terminal, settings_, false});
            return kExitOk;
        }
        const fleet::ReportParse report = fleet::readReportFile(options_.retryFailed);
        if (report.error) return usageError(environment_, where(options_.retryFailed, *report.error));
        fleet::SettingList changed;
        if (const int code = checkChangedValues(report.rows, changed); code != kExitOk) return code;
        fleet::RetryPlan plan = fleet::planRetry(report.rows, terminals_,
                                                 {retryable_, settings_, options_.verify > 0, changed});
        if (plan.anotherSite) {
            return usageError(environment_, "none of the terminals of " + options_.retryFailed + " is in " +
                                                options_.terminals + ": the report is of another site");
        }
        if (report.rows.empty()) {
            environment_.out << options_.retryFailed << " holds no rows: every terminal of " << options_.terminals
                             << " is sent everything" << std::endl;
        } else if (plan.unreportedTerminals > 0) {
            environment_.out << plan.unreportedTerminals << " terminals of " << options_.terminals
                             << " have no row in the report: they are sent everything" << std::endl;
        }
        if (plan.unlistedTerminals > 0) {
            environment_.err << "warning: " << plan.unlistedTerminals << " terminals of the report are not in "
                             << options_.terminals << "; their rows are kept as they were\n";
        }
        if (options_.verify <= 0) {
            const auto uncleared = std::count_if(plan.carried.begin(), plan.carried.end(), [](const fleet::ReportRow& row) {
                return row.setting == fleet::kArrivalSetting && row.result != fleet::RowResult::Ok;
            });
            if (uncleared > 0) {
                environment_.err << "note: " << uncleared << " arrival rows of " << options_.retryFailed
                                 << " are not ok and are kept; with --verify the heartbeat is sent again and "
                                    "its callback checked\n";
            }
        }
        jobs_ = std::move(plan.jobs);
        carried_ = std::move(plan.carried);
        return kExitOk;
    }

    // A value of config.ini that differs from what the report's ok rows were
    // sent with would leave the site with two values: said before anything is
    // sent, and sent to every terminal only with --resend-changed.
    int checkChangedValues(const std::vector<fleet::ReportRow>& report, fleet::SettingList& resend)
    {
        const std::vector<fleet::ChangedValue> changes = fleet::changedValues(report, retryable_, fields_);
        for (const fleet::ChangedValue& change : changes) {
            environment_.err << (options_.resendChanged ? "note: " : "error: ") << change.setting->name << " in "
                             << configPath_ << " is now \"" << printableLine(change.now) << "\"; "
                             << change.terminals << " ok rows of " << options_.retryFailed << " hold \""
                             << printableLine(change.reported.front()) << "\""
                             << (change.reported.size() > 1 ? " (and other values)" : "")
                             << (options_.resendChanged ? ": it is sent to every terminal again\n" : "\n");
            resend.push_back(change.setting);
        }
        if (changes.empty() || options_.resendChanged) return kExitOk;
        environment_.err << "--resend-changed sends the changed settings to every terminal again; nothing was sent\n";
        environment_.err.flush();
        return kExitUsage;
    }

    // Each terminal's passwords must be there: its own or config.ini's, and
    // the new one when it is to be changed or was changed earlier.
    int checkPasswords()
    {
        const std::optional<fleet::MissingPassword> missing =
            fleet::findMissingPassword(jobs_, fields_, unopened_, options_.allowEmpty);
        if (!missing) return kExitOk;
        using Why = fleet::MissingPassword::Why;
        const fleet::Terminal& terminal = missing->job->terminal;
        const std::string who = terminalLabel(terminal) + " (" + options_.terminals + ", line " +
                                std::to_string(terminal.line) + ")";
        const std::string what = missing->which == fleet::MissingPassword::Which::New ? "new password" : "password";
        switch (missing->why) {
        case Why::Unopened:
            return usageError(environment_, configPath_ + ": the stored " + what +
                                                " cannot be opened (it was saved by another user or on "
                                                "another computer), and " + who + " needs it");
        case Why::EmptyInConfig:
            return usageError(environment_, "the " + what + " for " + who + " is empty in " + configPath_ +
                                                "; --allow-empty sends it empty");
        case Why::EmptyInList: break;
        }
        return usageError(environment_, "the password for " + who + " is empty; --allow-empty sends it");
    }

    // Every request as it would go out, passwords hidden; nothing is sent or written.
    int showDryRun()
    {
        for (const fleet::TerminalJob& job : jobs_) {
            const fleet::FieldMap fields = fleet::terminalFields(job, fields_);
            environment_.out << terminalLabel(job.terminal) << ": " << job.settings.size() << " settings"
                             << (job.passwordChanged ? " (with the new password)" : "") << "\n";
            for (const fleet::SettingName* setting : job.settings) {
                const fleet::PlannedRequest planned = fleet::planRequest(*setting, fields);
                environment_.out << "  " << setting->name << (planned.text ? "" : ": not sent: " + planned.problem)
                                 << "\n";
                if (!planned.text) continue;
                std::string_view rest = *planned.text;
                while (!rest.empty()) {
                    const std::size_t end = rest.find("\r\n");
                    environment_.out << "    " << printableLine(rest.substr(0, end)) << "\n";
                    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
                }
            }
        }
        environment_.out << jobs_.size() << (jobs_.size() == 1 ? " terminal" : " terminals")
                         << "; dry run: nothing was sent, no report written"
                         << std::endl;
        return kExitOk;
    }

    // --verify listens before anything is sent, so that the first heartbeat
    // is not missed, and only on this computer's own address.
    int startArrivalCheck()
    {
        if (options_.verify <= 0) return kExitOk;
        const fleet::SettingName* heartbeat = fleet::findSetting("heartbeat");
        if (options_.retryFailed.empty() && !contains(settings_, "heartbeat"))
            return usageError(environment_, "--verify needs the heartbeat setting among --settings");
        fleet::ArrivalCheck::Start started = fleet::ArrivalCheck::start(fields_.text(heartbeat->valueControl));
        if (!started.check) return usageError(environment_, started.errorText);
        arrivals_ = std::move(started.check);
        environment_.out << "Listening for callbacks on " << arrivals_->where() << std::endl;
        return kExitOk;
    }

    // The arrival rows are in: their failures and how many terminals called.
    void showArrivals()
    {
        if (!arrivals_) return;
        std::size_t arrived = 0, checked = 0;
        for (const fleet::TerminalOutcome& outcome : outcomes_) {
            for (const fleet::ReportRow& row : outcome.rows) {
                if (row.setting != fleet::kArrivalSetting) continue;
                if (row.cause != fleet::Cause::HeartbeatNotOk) ++checked;
                if (row.result == fleet::RowResult::Ok) ++arrived;
                if (row.result == fleet::RowResult::Failed) {
                    environment_.err << terminalLabel(outcome.terminal) << " " << row.setting
                                     << " failed: " << printableLine(row.message) << "\n";
                }
            }
        }
        environment_.err.flush();
        environment_.out << "Callbacks arrived from " << arrived << " of " << checked << " terminals" << std::endl;
    }

    // An existing report is never replaced without --force.
    int openReport()
    {
        reportPath_ = options_.report;
        if (reportPath_.empty()) {
            const std::time_t now = std::time(nullptr);
            reportPath_ = fleet::defaultReportName(*std::localtime(&now));
        }
        if (text::pathExists(text::pathFromUtf8(reportPath_)) && !options_.force) {
            return usageError(environment_,
                              "the report " + reportPath_ + " exists already; use --force to overwrite it");
        }
        report_ = fleet::ReportWriter::open(reportPath_, carried_);
        if (!report_)
            return usageError(environment_, "cannot write the report " + fleet::partialReportName(reportPath_));
        return kExitOk;
    }

    // The sending, then the wait for callbacks with --verify.
    void send()
    {
        Progress progress(environment_, jobs_.size());
        fleet::BatchRunHooks hooks;
        hooks.finished = [&](const fleet::TerminalOutcome& outcome, std::size_t done) {
            progress.terminalFinished(outcome, done);
        };
        bool stoppingShown = false;
        hooks.tick = [&](std::size_t running) {
            if (environment_.interrupted.load() && !stoppingShown && !environment_.stopNow.load()) {
                stoppingShown = true;
                progress.note("stopping: waiting for " + std::to_string(running) +
                              " running terminals (Ctrl+C again to stop now)");
            }
            progress.tick();
        };
        hooks.waitingForCallbacks = [&](std::size_t awaited) {
            progress.finish();
            environment_.out << "Waiting up to " << options_.verify << " s for callbacks from " << awaited
                             << " terminals" << std::endl;
        };
        const fleet::BatchRun run{jobs_,
                                  fields_,
                                  {options_.parallel, std::chrono::seconds(options_.deadline), kLanguage},
                                  *report_,
                                  arrivals_.get(),
                                  std::chrono::seconds(options_.verify),
                                  &carried_};
        outcomes_ = fleet::runBatch(run, {environment_.interrupted, environment_.stopNow}, hooks);
        progress.finish();
    }

    // Stopped at once: the report keeps every finished row and skipped rows
    // for the rest; the running requests are left behind.
    int stopNow()
    {
        if (!closeReport(fleet::takeAllRows(std::move(carried_), outcomes_))) return kExitFailed;
        environment_.err << "Stopped: what was not finished is reported as skipped. Report: " << reportPath_
                         << "\n";
        environment_.err.flush();
        return kExitInterrupted;
    }

    bool closeReport(std::vector<fleet::ReportRow> rows)
    {
        if (report_->close(std::move(rows), terminals_)) return true;
        environment_.err << "error: cannot write the report " << reportPath_ << "\n";
        return false;
    }

    int finish()
    {
        std::vector<fleet::ReportRow> rows = fleet::takeAllRows(std::move(carried_), outcomes_);
        const fleet::RunSummary summary = fleet::summarizeRows(rows);
        environment_.out << fleet::summaryLine(summary) << std::endl;
        // Each cause once, with its count: "  3 × connect-timeout: the connection timed out - check …".
        for (const fleet::ResultGroup& group : summary.notOk) {
            environment_.out << group.rows << " " << fleet::resultName(group.result) << ":\n";
            for (const fleet::CauseCount& cause : group.causes) {
                environment_.out << "  " << cause.rows << " × " << fleet::causeCode(cause.cause) << ": "
                                 << printableLine(cause.message) << "\n";
            }
        }

        if (!closeReport(std::move(rows))) return kExitFailed;
        environment_.out << "Report: " << reportPath_ << std::endl;
        if (environment_.interrupted.load()) {
            environment_.err << "Interrupted: what was not sent is reported as skipped.\n";
            return kExitInterrupted;
        }
        return summary.allOk() ? kExitOk : kExitFailed;
    }

    const ApplyOptions& options_;
    Environment& environment_;
    std::string configPath_;
    fleet::SettingList settings_;   // what every terminal of a first run gets
    fleet::SettingList retryable_;  // what a retry may send again
    fleet::FieldMap fields_;
    std::vector<std::string> unopened_;
    std::vector<fleet::Terminal> terminals_;
    std::vector<fleet::TerminalJob> jobs_;
    std::vector<fleet::ReportRow> carried_;
    std::string reportPath_;
    std::unique_ptr<fleet::ReportWriter> report_;
    std::vector<fleet::TerminalOutcome> outcomes_;
    std::unique_ptr<fleet::ArrivalCheck> arrivals_;
};

}  // namespace

Subcommand addApplyCommand(CLI::App& app, Environment& environment)
{
    auto options = std::make_shared<ApplyOptions>();
    CLI::App* apply = app.add_subcommand(
        "apply", "Send the settings of config.ini to every terminal of a CSV list, in parallel.");
    apply->add_option("--terminals", options->terminals,
                      "CSV file with a header row: ip (required), password, name");
    apply->add_option("--config", options->config,
                      "The window's config.ini (default: the one beside this program)");
    apply->add_option("--settings", options->settings,
                      "Comma-separated setting names, or all (default: those of heartbeat,task,task-result,"
                      "photo,event,qrcode,identify whose URL config.ini holds)");
    apply->add_option("--interval", options->interval, "Heartbeat interval in seconds, 1 to 3600")
        ->type_name("N")
        ->capture_default_str();
    apply->add_option("--parallel", options->parallel, "Terminals at once, 1 to 256")
        ->check(CLI::Range(1, fleet::kMaxParallel))
        ->capture_default_str();
    apply->add_option("--report", options->report,
                      "Report file (default: callbacksetup-report-YYYYMMDD-HHMMSS.csv here)");
    apply->add_flag("--force", options->force, "Overwrite an existing report file");
    apply->add_option("--retry-failed", options->retryFailed,
                      "Send again what this report (or its .partial) holds as not ok, and everything to "
                      "listed terminals it has no row of; needs --terminals");
    apply->add_flag("--resend-changed", options->resendChanged,
                    "With --retry-failed: a setting whose value in config.ini differs from the one the "
                    "report's ok rows were sent with goes to every terminal again (without it the retry stops)");
    apply->add_option("--deadline", options->deadline,
                      "Seconds each terminal may take in all, name lookup included")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    apply->add_flag("--allow-empty", options->allowEmpty,
                    "Also send settings and passwords that are empty (clears a callback)");
    apply->add_flag("--dry-run", options->dryRun,
                    "Check everything and show each request (passwords as ***); send nothing, write no report");
    apply->add_option("--verify", options->verify,
                      "Listen on the heartbeat URL's port (an address of this computer) and wait up to this "
                      "many seconds for a callback from each terminal; adds an arrival row per terminal")
        ->check(CLI::Range(1, 24 * 3600));
    describeCommand(apply,
                    {"callbacksetup-cli apply --terminals site.csv --report site-report.csv",
                     "callbacksetup-cli apply --terminals site.csv --retry-failed site-report.csv --report "
                     "site-retry.csv"},
                    {{kExitOk, "every terminal took every setting"},
                     {kExitFailed, "a terminal did not (see the report)"},
                     {kExitUsage, "bad input: nothing was sent"},
                     {kExitInterrupted, "interrupted: the report lists what was not sent as skipped"}});
    return {apply, [options, &environment] { return ApplyRun(*options, environment).run(); }};
}

}  // namespace cli
