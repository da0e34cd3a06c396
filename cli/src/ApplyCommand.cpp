// callbacksetup-cli apply: the settings of config.ini to every terminal of a list.

#include "ArrivalCheck.h"
#include "CommandHelp.h"
#include "Console.h"
#include "Progress.h"
#include "Subcommands.h"

#include "fleet/FileBytes.h"
#include "fleet/FleetRunner.h"
#include "fleet/Report.h"
#include "fleet/SettingNames.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"

#include "settings/SettingsFile.h"

#include <chrono>
#include <ctime>
#include <future>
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
};

std::string where(const std::string& file, const fleet::InputError& error)
{
    return file + (error.line > 0 ? ", line " + std::to_string(error.line) : std::string()) + ": " +
           error.message;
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
        if (const int code = readJobs(); code != kExitOk) return code;
        if (const int code = startArrivalCheck(); code != kExitOk) return code;
        if (const int code = openReport(); code != kExitOk) return code;
        send();
        checkArrivals();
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
        const bool heartbeat = std::find(settings_.begin(), settings_.end(),
                                         fleet::findSetting("heartbeat")) != settings_.end();
        if (heartbeat && !intervalAccepted(options_.interval, environment_)) return kExitUsage;
        return kExitOk;
    }

    // The URLs, switches and passwords exactly as the window loads them.
    int readConfig()
    {
        const std::string path = options_.config.empty() ? environment_.defaultConfigPath : options_.config;
        if (path.empty() || !fleet::readFileBytes(path))
            return usageError(environment_, "cannot read the settings file " + path);
        const auto protector = settings::makePlatformProtector();
        const settings::LoadOutcome loaded = settings::loadSettings(path, *protector);
        if (loaded.failed) {
            return usageError(environment_, path + ": a stored password cannot be opened (it was saved by "
                                                   "another user or on another computer)");
        }
        const auto& rows = settings::settingRows();
        for (std::size_t i = 0; i < loaded.values.size() && i < rows.size(); ++i) {
            if (rows[i].kind == settings::RowKind::Switch)
                fields_.setChecked(rows[i].control, loaded.values[i].checked);
            else
                fields_.setText(rows[i].control, loaded.values[i].text);
        }
        fields_.setText(commands::intervalControl, options_.interval);
        for (const fleet::SettingName* setting : settings_) {
            if (fields_.text(setting->valueControl).empty()) {
                environment_.err << "warning: " << path << " has no value for " << setting->name
                                 << "; it is sent empty\n";
            }
        }
        return kExitOk;
    }

    int readJobs()
    {
        std::vector<fleet::Terminal> terminals;
        if (!options_.terminals.empty()) {
            fleet::TerminalList list = fleet::readTerminalFile(options_.terminals);
            if (list.error) return usageError(environment_, where(options_.terminals, *list.error));
            for (const std::string& ip : list.duplicateIps) {
                environment_.err << "warning: " << printableLine(ip) << " is a duplicate in "
                                 << options_.terminals << "; it is sent once\n";
            }
            terminals = std::move(list.terminals);
        } else if (options_.retryFailed.empty()) {
            return usageError(environment_, "--terminals is required");
        }

        if (options_.retryFailed.empty()) {
            for (const fleet::Terminal& terminal : terminals) jobs_.push_back({terminal, settings_, false});
            return kExitOk;
        }
        const fleet::ReportParse report = fleet::readReportFile(options_.retryFailed);
        if (report.error) return usageError(environment_, where(options_.retryFailed, *report.error));
        jobs_ = fleet::retryJobs(report.rows, terminals, options_.settings.empty() ? nullptr : &settings_);
        return kExitOk;
    }

    // --verify listens before anything is sent, so that the first heartbeat
    // is not missed, and only on this computer's own address.
    int startArrivalCheck()
    {
        if (options_.verify <= 0) return kExitOk;
        const fleet::SettingName* heartbeat = fleet::findSetting("heartbeat");
        if (options_.retryFailed.empty() &&
            std::find(settings_.begin(), settings_.end(), heartbeat) == settings_.end()) {
            return usageError(environment_, "--verify needs the heartbeat setting among --settings");
        }
        ArrivalCheck::Start started = ArrivalCheck::start(fields_.text(heartbeat->valueControl));
        if (!started.check) return usageError(environment_, started.errorText);
        arrivals_ = std::move(started.check);
        environment_.out << "Listening for callbacks on " << arrivals_->where() << std::endl;
        return kExitOk;
    }

    void checkArrivals()
    {
        if (!arrivals_) return;
        const std::chrono::seconds within(options_.verify);
        std::size_t awaited = 0;
        for (const fleet::TerminalOutcome& outcome : outcomes_) awaited += heartbeatAccepted(outcome) ? 1 : 0;
        if (awaited > 0 && !environment_.interrupted) {
            environment_.out << "Waiting up to " << within.count() << " s for callbacks from " << awaited
                             << " terminals" << std::endl;
            arrivals_->wait(outcomes_, within, environment_.interrupted);
        }
        arrivals_->stop();

        std::size_t arrived = 0;
        for (fleet::TerminalOutcome& outcome : outcomes_) {
            fleet::ReportRow row = arrivalRow(outcome, arrivals_->table().find(outcome.terminal.ip), within,
                                              environment_.interrupted);
            if (row.result == fleet::RowResult::Ok) ++arrived;
            if (row.result == fleet::RowResult::Failed) {
                environment_.err << printableLine(outcome.terminal.ip)
                                 << (outcome.terminal.name.empty() ? "" : " (" + printableLine(outcome.terminal.name) + ")")
                                 << " " << row.setting << " failed: " << row.message << "\n";
            }
            outcome.rows.push_back(std::move(row));
        }
        environment_.err.flush();
        environment_.out << "Callbacks arrived from " << arrived << " of " << awaited << " terminals" << std::endl;
    }

    // An existing report is never replaced without --force; the file is
    // made now so that a folder we cannot write to stops the run unsent.
    int openReport()
    {
        reportPath_ = options_.report;
        if (reportPath_.empty()) {
            const std::time_t now = std::time(nullptr);
            reportPath_ = fleet::defaultReportName(*std::localtime(&now));
        }
        if (fleet::pathExists(reportPath_) && !options_.force) {
            return usageError(environment_,
                              "the report " + reportPath_ + " exists already; use --force to overwrite it");
        }
        if (!fleet::writeFileBytes(reportPath_, fleet::reportHeader()))
            return usageError(environment_, "cannot write the report " + reportPath_);
        return kExitOk;
    }

    void send()
    {
        Progress progress(environment_, jobs_.size());
        const fleet::RequestFunction request = fleet::deviceRequest();
        const auto work = [&](const fleet::TerminalJob& job) {
            return fleet::runTerminal(job, fields_, request, environment_.interrupted);
        };
        const auto finished = [&](const fleet::TerminalOutcome& outcome, std::size_t done) {
            progress.terminalFinished(outcome, done);
        };
        auto running = std::async(std::launch::async, [&] {
            return fleet::runFleet(jobs_, work, options_.parallel, environment_.interrupted, finished);
        });
        while (running.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) progress.tick();
        outcomes_ = running.get();
        progress.finish();
    }

    int finish()
    {
        std::size_t ok = 0;
        for (const fleet::TerminalOutcome& outcome : outcomes_) ok += outcome.allOk() ? 1 : 0;
        environment_.out << outcomes_.size() << " terminals: " << ok << " ok, " << outcomes_.size() - ok
                         << " failed" << std::endl;

        if (!fleet::writeFileBytes(reportPath_, fleet::reportCsv(outcomes_))) {
            environment_.err << "error: cannot write the report " << reportPath_ << "\n";
            return kExitFailed;
        }
        environment_.out << "Report: " << reportPath_ << std::endl;
        if (environment_.interrupted.load()) {
            environment_.err << "Interrupted: what was not sent is reported as skipped.\n";
            return kExitInterrupted;
        }
        return ok == outcomes_.size() ? kExitOk : kExitFailed;
    }

    const ApplyOptions& options_;
    Environment& environment_;
    fleet::SettingList settings_;
    fleet::FieldMap fields_;
    std::vector<fleet::TerminalJob> jobs_;
    std::string reportPath_;
    std::vector<fleet::TerminalOutcome> outcomes_;
    std::unique_ptr<ArrivalCheck> arrivals_;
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
                      "Comma-separated setting names, or all (default: heartbeat,task,task-result,"
                      "photo,event,qrcode,identify)");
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
                      "Send again only the rows of this report that are not ok");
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
