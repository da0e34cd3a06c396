// callbacksetup-cli apply: the settings of config.ini to every terminal of a list.

#include "ApplyRefusals.h"
#include "CommandHelp.h"
#include "cli/PasswordInput.h"
#include "Console.h"
#include "Progress.h"
#include "Subcommands.h"

#include "fleet/ArrivalCheck.h"
#include "fleet/BatchRun.h"
#include "fleet/FleetRunner.h"
#include "fleet/PlannedRequest.h"
#include "fleet/Report.h"
#include "fleet/ReportWriter.h"
#include "fleet/Rollout.h"
#include "fleet/RunPlan.h"
#include "fleet/RunSummary.h"
#include "fleet/SettingChoice.h"
#include "fleet/SettingNames.h"
#include "fleet/SiteSend.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"

#include "settings/SettingsFile.h"

#include "text/AppendingFile.h"
#include "text/FileBytes.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <set>

namespace cli {

namespace {

// The initial values are the defaults that hold when an option is not given. For canary and haltAt
// that is -1, because 0 is an answer of its own there: no canary, or a limit of 0 percent.
struct ApplyOptions {
    std::string terminals;
    std::string config;
    std::string settings;
    // Kept as text because it goes into the field map as the text of a control; intervalAccepted
    // checks it, not the parser.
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
    int canary = -1;  // unset: the default of fleet::chooseCanary
    int haltAt = -1;  // unset: never halt
    bool yes = false;
};

// Compares pointers, not names: a SettingList points at fleet's own entries, so an entry copied
// elsewhere would not be found even with the same name.
bool contains(const fleet::SettingList& settings, const char* name)
{
    return std::find(settings.begin(), settings.end(), fleet::findSetting(name)) != settings.end();
}

// One run of apply, in the order it happens: everything is read and checked
// before the first request, so bad input stops the run with nothing sent.
class ApplyRun {
public:
    // Both references must outlive the run. The options are kept alive by the shared_ptr in the
    // callback that addApplyCommand returns.
    ApplyRun(const ApplyOptions& options, Environment& environment)
        : options_(options), environment_(environment)
    {
    }

    // Each step returns kExitOk to go on, or the exit code to end with. The order carries data:
    // chooseSettings needs the fields from readConfig, checkRun turns settings and terminals into
    // plan_, and everything after it works from plan_. The dry run leaves before the password
    // question and before startRun opens the report.
    int run()
    {
        if (const int code = readSettingList(); code != kExitOk) return code;
        if (const int code = readConfig(); code != kExitOk) return code;
        if (const int code = chooseSettings(); code != kExitOk) return code;
        if (const int code = readJobs(); code != kExitOk) return code;
        if (const int code = checkRun(); code != kExitOk) return code;
        if (options_.dryRun) return showDryRun();
        if (const int code = confirmPasswordChange(); code != kExitOk) return code;
        if (const int code = startRun(); code != kExitOk) return code;
        send();
        // A stop-now takes its own ending, which writes the report before anything is shown. After
        // a single Ctrl+C the run takes the normal path, and finish() turns it into the
        // interrupted exit code.
        if (environment_.stopNow.load()) return stopNow();
        showArrivals();
        return finish();
    }

private:
    // Settles the names alone. Whether each one has a value is decided in chooseSettings, once
    // config.ini has been read.
    int readSettingList()
    {
        if (options_.settings.empty()) {
            settings_ = fleet::defaultSettings();
        } else {
            fleet::SettingListParse parse = fleet::parseSettingList(options_.settings);
            if (parse.unknownName)
                return usageError(environment_, say("unknown setting \"" + *parse.unknownName + "\" in --settings",
                                                    "--settings 中有未知的设置“" + *parse.unknownName +
                                                        "” - 设置名见 apply --help"));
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
        const std::string unreadable = say("cannot read the settings file " + configPath_,
                                           "无法读取设置文件 " + configPath_ + " - 检查 --config 给出的路径");
        // The bytes are dropped; this read just proves that the file can be opened. An empty path,
        // when neither --config nor the environment names a file, is refused in the same way.
        if (configPath_.empty() || !text::readFileBytes(text::pathFromUtf8(configPath_)))
            return usageError(environment_, unreadable);
        const auto protector = settings::makePlatformProtector();
        const settings::LoadOutcome loaded =
            settings::loadSettings(configPath_, *protector, settings::UnopenedPassword::LoadTheRest);
        // failed together with a list of unopened passwords means the rest was loaded, so the run
        // goes on and checkRun gets the list. failed with an empty list means the settings
        // themselves could not be loaded.
        if (loaded.failed && loaded.unopenedPasswords.empty()) return usageError(environment_, unreadable);
        unopened_ = loaded.unopenedPasswords;
        // The two callbacks take the place of the window's text fields and check boxes: each
        // loaded value lands in fields_ under its control's name, and the requests are built from
        // there.
        settings::applyLoadedSettings(
            loaded, {[this](const std::string& control, const std::string& text) { fields_.setText(control, text); },
                     [this](const std::string& control, bool checked) { fields_.setChecked(control, checked); }});
        // Set after the load, so that --interval decides whatever the load may have put under this
        // control.
        fields_.setText(commands::intervalControl, options_.interval);
        return kExitOk;
    }

    // Judges by fields_ and unopened_, so it has an answer only after readConfig. The unopened
    // list goes along because such a password leaves no usable text in the fields although the
    // file holds one.
    bool hasValue(const fleet::SettingName& setting) const
    {
        return fleet::settingHasValue(setting, fields_, unopened_);
    }

    // False just for a control listed in unopened_. A control that holds no password is never in
    // that list and gives true.
    bool opens(const std::string& control) const
    {
        return std::find(unopened_.begin(), unopened_.end(), control) == unopened_.end();
    }

    // By default only settings with a value go out; a named one without a
    // value needs --allow-empty, so that nobody clears a callback by mistake.
    int chooseSettings()
    {
        fleet::SettingList chosen, leftOut;
        // If heartbeat and photo are wanted and config.ini fills in heartbeat alone, photo lands
        // in leftOut. Named in --settings, that is a usage error; by default it is a note and the
        // run goes on. With --allow-empty nothing is left out and photo goes out empty.
        for (const fleet::SettingName* setting : settings_) {
            if (hasValue(*setting) || options_.allowEmpty)
                chosen.push_back(setting);
            else
                leftOut.push_back(setting);
        }
        if (!leftOut.empty() && !options_.settings.empty()) {
            return usageError(environment_,
                              say(configPath_ + " has no value for " + fleet::joinNames(leftOut) +
                                      " named in --settings; --allow-empty sends it empty",
                                  configPath_ + " 中没有 --settings 所列的 " + fleet::joinNames(leftOut) +
                                      " 的值 - 在主窗口填写并保存；--allow-empty 则照空发送"));
        }
        if (!leftOut.empty()) {
            environment_.err << say("note: not sending " + fleet::joinNames(leftOut) + ": " + configPath_ +
                                        " has no URL for them",
                                    "注意：不发送 " + fleet::joinNames(leftOut) + "：" + configPath_ + " 中没有它们的地址")
                             << "\n";
        }
        for (const fleet::SettingName* setting : chosen) {
            // A password that could not be opened also has an empty field, but it is not being
            // sent empty by choice, so opens() keeps it out of this warning.
            if (fields_.text(setting->valueControl).empty() && opens(setting->valueControl)) {
                environment_.err << say("warning: " + std::string(setting->name) + " is sent empty (--allow-empty)",
                                        "警告：" + std::string(setting->name) + " 将照空发送（--allow-empty）")
                                 << "\n";
            }
        }
        // From here settings_ holds what really goes out, and the contains() calls below look at
        // this narrowed list, no longer at the names as asked for.
        settings_ = std::move(chosen);
        // A retry may also send again the settings it was not asked for by
        // default (a password change), as long as they have a value.
        for (const fleet::SettingName& setting : fleet::settingNames()) {
            // Without --settings every setting fleet knows may be retried; with it a retry stays
            // within the settings that were named and chosen above.
            const bool named = options_.settings.empty() || contains(settings_, setting.name);
            if (named && (hasValue(setting) || options_.allowEmpty)) retryable_.push_back(&setting);
        }
        // A retry can draw heartbeat from retryable_ even if settings_ does not hold it, so the
        // interval is checked for that path too. Without a retry retryable_ has no say.
        if (contains(settings_, "heartbeat") || (!options_.retryFailed.empty() && contains(retryable_, "heartbeat"))) {
            if (!intervalAccepted(options_.interval, environment_)) return kExitUsage;
        }
        return kExitOk;
    }

    // Reads the terminals and, for a retry, the rows of the earlier report; matching the two is
    // left to checkRun. retryRows_ stays unset without --retry-failed. Being set, even to no rows
    // at all, is what marks a retry.
    int readJobs()
    {
        if (options_.terminals.empty()) {
            return usageError(environment_, options_.retryFailed.empty()
                                                ? say("--terminals is required", "需要 --terminals：终端列表文件")
                                                : say("--retry-failed needs --terminals: the list the report was made "
                                                      "from, for the passwords",
                                                      "--retry-failed 需要 --terminals：生成该报告时用的列表，"
                                                      "密码从中读取"));
        }
        fleet::TerminalList list = fleet::readTerminalFile(options_.terminals);
        if (list.error) return usageError(environment_, inputErrorText(options_.terminals, *list.error, environment_.language));
        // Without a header the columns go by position. A password standing second on its line
        // would then be read as the terminal's name, which is why the assumed order is spelled
        // out.
        if (list.headerMissing) {
            environment_.err << say("note: " + options_.terminals +
                                        " has no header row; its columns are read as ip,name,password",
                                    "注意：" + options_.terminals + " 没有标题行，各列按 ip,name,password 读取")
                             << "\n";
        }
        // Both line numbers are given because the two lines may differ in name or password, and
        // the user has to see which ones to compare.
        for (const fleet::DuplicateTerminal& duplicate : list.duplicates) {
            const std::string first = std::to_string(duplicate.firstLine), again = std::to_string(duplicate.line);
            environment_.err << say("warning: " + printableLine(duplicate.ip) + " is a duplicate in " +
                                        options_.terminals + " (lines " + first + " and " + again + "); it is sent once",
                                    "警告：" + printableLine(duplicate.ip) + " 在 " + options_.terminals + " 中重复（第 " +
                                        first + " 行和第 " + again + " 行），只发送一次")
                             << "\n";
        }
        // Has to come before the next line, which moves the terminals out of list.
        markedCanaries_ = fleet::markedCanaries(list.terminals, list.columns);
        terminals_ = std::move(list.terminals);
        if (options_.retryFailed.empty()) return kExitOk;
        fleet::ReportParse report = fleet::readReportFile(options_.retryFailed);
        if (report.error)
            return usageError(environment_, inputErrorText(options_.retryFailed, *report.error, environment_.language));
        retryRows_ = std::move(report.rows);
        return kExitOk;
    }

    // A value of config.ini that differs from what the report's ok rows were
    // sent with would leave the site with two values: said before anything is
    // sent, and sent to every terminal only with --resend-changed.
    int checkChangedValues(const std::vector<fleet::ReportRow>& report, fleet::SettingList& resend)
    {
        // If 40 ok rows hold one photo URL and config.ini now has another, photo is one change
        // with terminals 40. Without --resend-changed that is an error and the run ends with
        // kExitUsage; with it photo is added to resend and goes to every terminal again. Settings
        // outside retryable_ are not compared.
        const std::vector<fleet::ChangedValue> changes = fleet::changedValues(report, retryable_, fields_);
        for (const fleet::ChangedValue& change : changes) {
            const std::string now = printableLine(change.now), reported = printableLine(change.reported.front());
            const std::string rows = std::to_string(change.terminals);
            // The message quotes the first reported value alone, so further differing values are
            // hinted at with a few words.
            const bool others = change.reported.size() > 1;
            environment_.err << (options_.resendChanged ? say("note: ", "注意：") : say("error: ", "错误："))
                             << say(std::string(change.setting->name) + " in " + configPath_ + " is now \"" + now +
                                        "\"; " + rows + " ok rows of " + options_.retryFailed + " hold \"" + reported +
                                        "\"" + (others ? " (and other values)" : "") +
                                        (options_.resendChanged ? ": it is sent to every terminal again" : ""),
                                    configPath_ + " 中的 " + change.setting->name + " 现在是“" + now + "”；" +
                                        options_.retryFailed + " 中 " + rows + " 行成功的是“" + reported + "”" +
                                        (others ? "（还有其他值）" : "") +
                                        (options_.resendChanged ? "：将重新发送给每台终端" : ""))
                             << "\n";
            // Filled even when the run is about to be refused, so that one pass names every
            // change; the caller then returns without using the list.
            resend.push_back(change.setting);
        }
        if (changes.empty() || options_.resendChanged) return kExitOk;
        environment_.err << say("--resend-changed sends the changed settings to every terminal again; nothing was sent",
                                "什么也没有发送 - 加 --resend-changed 把改变的设置重新发送给每台终端")
                         << "\n";
        environment_.err.flush();
        return kExitUsage;
    }

    // fleet's checks before a run, the window's too: the list, the settings,
    // the retry's report, each terminal's passwords and --verify's URL.
    int checkRun()
    {
        fleet::SettingList changed;
        if (retryRows_) {
            // Has to run while retryRows_ still holds the report, because the rows are moved into
            // the input below.
            if (const int code = checkChangedValues(*retryRows_, changed); code != kExitOk) return code;
        }
        fleet::RunInput input;
        // Handed over without a move, like the fields: the canary choice, the sending and the
        // order of the final report need terminals_ and fields_ again.
        input.terminals = terminals_;
        input.chosen = settings_;
        input.retryable = retryable_;
        input.fields = fields_;
        input.unopenedPasswords = unopened_;
        input.allowEmpty = options_.allowEmpty;
        // Without --verify the arrival request stays unset. With it the address to listen on is
        // the heartbeat's own value in fields_, the one from config.ini.
        if (options_.verify > 0)
            input.arrival = fleet::ArrivalRequest{fields_.text(fleet::findSetting("heartbeat")->valueControl), true};
        input.retryRows = std::move(retryRows_);
        input.retryReportPath = options_.retryFailed;
        input.resendToEvery = std::move(changed);
        fleet::RunCheck check = fleet::checkRun(input);
        if (check.refusal)
            return usageError(environment_, applyRefusalText(*check.refusal, files(), environment_.language));
        // The plan is taken after the refusal has been ruled out. From here plan_ holds the jobs
        // to send and the rows carried over from an earlier report.
        plan_ = std::move(*check.plan);
        // For a first run retry is empty and the whole block is passed over. None of these counts
        // stops the run; they tell the user why terminals get more or less than expected.
        if (const std::optional<fleet::RetryCounts>& retry = plan_.retry) {
            // With an empty report the count of unreported terminals would say the same thing less
            // clearly, so this case has its own message and the other is skipped.
            if (retry->reportRows == 0) {
                environment_.out << say(options_.retryFailed + " holds no rows: every terminal of " +
                                            options_.terminals + " is sent everything",
                                        options_.retryFailed + " 中没有数据行：" + options_.terminals +
                                            " 中的每台终端都发送全部设置")
                                 << std::endl;
            } else if (retry->unreportedTerminals > 0) {
                const std::string count = std::to_string(retry->unreportedTerminals);
                environment_.out << say(count + " terminals of " + options_.terminals +
                                            " have no row in the report: they are sent everything",
                                        options_.terminals + " 中有 " + count + " 台终端在报告中没有记录：发送全部设置")
                                 << std::endl;
            }
            if (retry->unfinishedTerminals > 0) {
                const std::string count = std::to_string(retry->unfinishedTerminals);
                environment_.out << say(count + " terminals stop partway in " + options_.retryFailed +
                                            " (its run did not end): the settings they have no row of are sent",
                                        options_.retryFailed + " 中有 " + count +
                                            " 台终端的记录中途中断（那次运行没有结束）：发送它们没有记录的设置")
                                 << std::endl;
            }
            if (retry->unlistedTerminals > 0) {
                const std::string count = std::to_string(retry->unlistedTerminals);
                environment_.err << say("warning: " + count + " terminals of the report are not in " +
                                            options_.terminals + "; their rows are kept as they were",
                                        "警告：报告中有 " + count + " 台终端不在 " + options_.terminals +
                                            " 中，它们的行保持原样")
                                 << "\n";
            }
            // With --verify the heartbeats go out again and their callbacks are checked, so the
            // note is just for a retry without it.
            if (options_.verify <= 0) noteUnclearedArrivals();
        }
        return kExitOk;
    }

    // An arrival row records a callback and is no setting that could be sent again by itself.
    // Without --verify such a row stays as it is however often the retry runs, and the user should
    // learn why the result does not turn ok.
    void noteUnclearedArrivals()
    {
        const auto uncleared = std::count_if(plan_.carried.begin(), plan_.carried.end(), [](const fleet::ReportRow& row) {
            return row.setting == fleet::kArrivalSetting && row.result != fleet::RowResult::Ok;
        });
        if (uncleared > 0) {
            const std::string count = std::to_string(uncleared);
            environment_.err << say("note: " + count + " arrival rows of " + options_.retryFailed +
                                        " are not ok and are kept; with --verify the heartbeat is sent again and "
                                        "its callback checked",
                                    "注意：" + options_.retryFailed + " 中有 " + count +
                                        " 行 arrival 未成功，保持原样；加 --verify 则重新发送心跳并核对回调")
                             << "\n";
        }
    }

    // The paths that refusal texts name. configPath_ is filled by readConfig, so this is meant for
    // the steps after it.
    ApplyFiles files() const { return {options_.terminals, configPath_, options_.retryFailed}; }

    // Both texts are already built when this picks one, so a count or a name has to be put into
    // the English and the Chinese version alike at every call.
    std::string say(std::string_view english, std::string_view chinese) const
    {
        return said(environment_.language, english, chinese);
    }

    // A new password on more than one terminal is confirmed first: typed on
    // a console, or given as --yes where nobody can be asked.
    int confirmPasswordChange()
    {
        const fleet::SettingName* password = fleet::findSetting("password");
        // Counts the jobs that hold the password setting, not the lines of the list: if a retry of
        // 100 terminals still has 3 passwords to change, the question says 3.
        const auto changing = std::count_if(plan_.jobs.begin(), plan_.jobs.end(), [&](const fleet::TerminalJob& job) {
            return std::find(job.settings.begin(), job.settings.end(), password) != job.settings.end();
        });
        // A change on a single terminal goes ahead without a question, and so does a run that
        // changes no password.
        if (changing <= 1 || options_.yes) return kExitOk;
        const std::string count = std::to_string(changing);
        // A pipe or a file is not asked, since a line in it was not typed as an answer to this
        // question. The run is refused here, before startRun has opened a report.
        if (!environment_.inIsTerminal) {
            return usageError(environment_, say("this changes the password of " + count +
                                                    " terminals; add --yes to confirm it (standard input is no "
                                                    "console to ask on); nothing was sent",
                                                "这将修改 " + count +
                                                    " 台终端的密码；标准输入不是控制台，无法询问，什么也没有发送 - "
                                                    "加 --yes 确认"));
        }
        const std::optional<std::string> answer =
            readConsoleAnswer(environment_, say("Change the password of " + count + " terminals? [y/N] ",
                                                "修改 " + count + " 台终端的密码？[y/N] "));
        // Anything but these three answers counts as no, an empty line and "YES" included.
        if (answer && (*answer == "y" || *answer == "Y" || *answer == "yes")) return kExitOk;
        // Ctrl+C at the prompt also leaves no answer; it ends with the interrupted code, while a
        // plain no or the end of input ends with kExitUsage.
        if (environment_.interrupted.load()) return kExitInterrupted;
        environment_.err << say("Nothing was sent.", "什么也没有发送。") << "\n";
        return kExitUsage;
    }

    // Canaries first unless told otherwise; a retry only when asked.
    fleet::RolloutRule rolloutRule() const
    {
        fleet::RolloutRule rule;
        // -1 becomes nullopt, so that chooseCanary can tell an option that was not given from an
        // explicit 0, which asks for no canary.
        const std::optional<std::size_t> asked =
            options_.canary < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(options_.canary));
        // Goes by the length of the whole list, not by the number of jobs, which a retry may have
        // cut down.
        rule.canary = fleet::chooseCanary(asked, terminals_.size(), plan_.retry.has_value(), markedCanaries_);
        // 0 counts as given. Left out, haltAtPercent keeps whatever RolloutRule starts with.
        if (options_.haltAt >= 0) rule.haltAtPercent = options_.haltAt;
        return rule;
    }

    void showPhase(fleet::RolloutPhase phase, const fleet::RolloutRule& rule, Progress& progress)
    {
        if (phase == fleet::RolloutPhase::Canary) {
            // The marks are counted over the jobs, because a marked terminal may have nothing to
            // send on a retry. With 2 marked terminals in the list and 1 among the jobs the text
            // says 1; with none among them it falls back on firstReachable.
            const std::size_t marked = static_cast<std::size_t>(
                std::count_if(plan_.jobs.begin(), plan_.jobs.end(),
                              [&](const fleet::TerminalJob& job) { return rule.canary.marked.count(job.terminal.ip); }));
            const std::size_t count = marked > 0 ? marked : rule.canary.firstReachable;
            const std::string counted = std::to_string(count);
            progress.note(say("canary: sending to " +
                                  (marked > 0 ? counted + " marked terminal" + (count == 1 ? "" : "s")
                                   : count == 1 ? std::string("the first reachable terminal")
                                                : "the first " + counted + " reachable terminals") +
                                  (options_.verify > 0 ? " and waiting for its callback" : "") +
                                  " before the rest (--canary 0: none)",
                              "先试：先发给" +
                                  (marked > 0 ? "标记的 " + counted + " 台终端" : "前 " + counted + " 台能连上的终端") +
                                  (options_.verify > 0 ? "并等待回调" : "") + "，再发给其余终端（--canary 0：不先试）"));
        } else if (phase == fleet::RolloutPhase::Rest && rule.canary.any()) {
            // Said just when there was a canary. Without one the rest is all there is, and no
            // earlier success could be announced.
            progress.note(say("canary ok: sending to the rest", "先试成功：发给其余终端"));
        }
    }

    // Every request as it would go out, passwords hidden; nothing is sent or written.
    int showDryRun()
    {
        for (const fleet::TerminalJob& job : plan_.jobs) {
            // Made anew for each job, because the password can differ from one terminal to the
            // next.
            const fleet::FieldMap fields = fleet::terminalFields(job, fields_);
            const std::string settings = std::to_string(job.settings.size());
            environment_.out << terminalLabel(job.terminal) << say(": ", "：")
                             << say(settings + " settings" + (job.passwordChanged ? " (with the new password)" : ""),
                                    settings + " 项设置" + (job.passwordChanged ? "（用新密码）" : ""))
                             << "\n";
            for (const fleet::SettingName* setting : job.settings) {
                // Goes through fleet's planning for one setting and one terminal. When no request
                // can be made of them, text is unset and problem is printed in its place; the
                // other settings are still shown and the exit code stays kExitOk.
                const fleet::PlannedRequest planned = fleet::planRequest(*setting, fields);
                environment_.out << "  " << setting->name
                                 << (planned.text ? "" : say(": not sent: ", "：不发送：") + planned.problem) << "\n";
                if (!planned.text) continue;
                std::string_view rest = *planned.text;
                while (!rest.empty()) {
                    // Splits the request at each CR LF. "A", two CR LF and "B" print as A, an
                    // empty line and B. The last piece has no CR LF: substr then takes all that is
                    // left, and rest becomes empty, which ends the loop.
                    const std::size_t end = rest.find("\r\n");
                    environment_.out << "    " << printableLine(rest.substr(0, end)) << "\n";
                    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
                }
            }
        }
        const std::string terminals = std::to_string(plan_.jobs.size());
        environment_.out << say(terminals + (plan_.jobs.size() == 1 ? " terminal" : " terminals") +
                                    "; dry run: nothing was sent, no report written",
                                terminals + " 台终端；试运行：什么也没有发送，没有写报告")
                         << std::endl;
        return kExitOk;
    }

    // --verify listens before anything is sent, so that the first heartbeat
    // is not missed, and only on this computer's own address. An existing
    // report is never replaced without --force.
    int startRun()
    {
        reportPath_ = options_.report;
        if (reportPath_.empty()) {
            // The default name is built from the local time, so it agrees with the clock the user
            // sees.
            const std::time_t now = std::time(nullptr);
            reportPath_ = fleet::defaultReportName(*std::localtime(&now));
        }
        // The report holds a retry's carried rows in this run's language too.
        fleet::renderMessages(plan_.carried, environment_.language);
        // The first step of the command with lasting effects: it opens the report and, with
        // --verify, the listener. A refusal here still ends the run with nothing sent.
        fleet::RunStart start = fleet::startRun(plan_, {reportPath_, options_.force, false});
        if (start.refusal)
            return usageError(environment_, applyRefusalText(*start.refusal, files(), environment_.language));
        // Null without --verify; showArrivals tests for that, and the batch gets the bare pointer.
        // Both objects belong to this run from now on and last until it is destroyed.
        arrivals_ = std::move(start.started->arrivals);
        report_ = std::move(start.started->report);
        if (arrivals_)
            environment_.out << say("Listening for callbacks on ", "在此接收回调：") << arrivals_->where() << std::endl;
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
                // A terminal whose heartbeat was not taken cannot be expected to call, so it is
                // left out of the total. Of 10 terminals, 2 with such a heartbeat, 7 that called
                // and 1 that did not read as 7 of 8.
                if (row.cause != fleet::Cause::HeartbeatNotOk) ++checked;
                if (row.result == fleet::RowResult::Ok) ++arrived;
                if (row.result == fleet::RowResult::Failed) {
                    environment_.err << terminalLabel(outcome.terminal) << " " << row.setting << " "
                                     << fleet::resultWord(row.result, environment_.language) << ": "
                                     << printableLine(row.message) << "\n";
                }
            }
        }
        // Flushed before the count goes to the other stream, so that on a shared console the
        // failures stand above it.
        environment_.err.flush();
        environment_.out << say("Callbacks arrived from " + std::to_string(arrived) + " of " + std::to_string(checked) +
                                    " terminals",
                                "收到回调的终端：" + std::to_string(arrived) + " / " + std::to_string(checked) + " 台")
                         << std::endl;
    }

    // The sending, then the wait for callbacks with --verify.
    void send()
    {
        // The hooks below hold progress, the rule and the two flags of this function by reference,
        // so they may be called just while send() is running.
        Progress progress(environment_, plan_.jobs.size());
        fleet::BatchRunHooks hooks;
        hooks.finished = [&](const fleet::TerminalOutcome& outcome, std::size_t done) {
            progress.terminalFinished(outcome, done);
        };
        // tick comes again and again, and these flags make each notice appear once. A report
        // failure sets both, so that a later Ctrl+C adds no second stopping notice.
        bool stoppingShown = false, reportFailureShown = false;
        hooks.tick = [&](std::size_t running) {
            // This hook just announces the failure; it does not stop the sending itself.
            // partialPath() is named because that is the file written during the run.
            if (report_->failed().load() && !reportFailureShown) {
                reportFailureShown = stoppingShown = true;
                const std::string why = writeErrorText(report_->failure(), environment_.language);
                progress.note(say("stopping: cannot write the report " + report_->partialPath() + " (" + why +
                                      "); waiting for " + std::to_string(running) + " running terminals",
                                  "正在停止：无法写入报告 " + report_->partialPath() + "（" + why + "），等待 " +
                                      std::to_string(running) + " 台正在发送的终端"));
            }
            // Not shown once a stop-now has come, because then the running terminals are no longer
            // waited for and the text would be wrong.
            if (environment_.interrupted.load() && !stoppingShown && !environment_.stopNow.load()) {
                stoppingShown = true;
                progress.note(say("stopping: waiting for " + std::to_string(running) +
                                      " running terminals (Ctrl+C again to stop now)",
                                  "正在停止：等待 " + std::to_string(running) + " 台正在发送的终端（再按 Ctrl+C 立即停止）"));
            }
            progress.tick();
        };
        hooks.parallelLowered = [&](const fleet::ParallelFit& fit) {
            const std::string parallel = std::to_string(fit.parallel), asked = std::to_string(fit.asked),
                              limit = std::to_string(fit.limit.value_or(0));
            environment_.err << say("note: sending to " + parallel + " terminals at once, not " + asked +
                                        ": this computer lets the run have only " + limit +
                                        " files and connections open at once (ulimit -n)",
                                    "注意：同时发送给 " + parallel + " 台终端，而不是 " + asked + " 台：本机只允许同时打开 " +
                                        limit + " 个文件和连接（ulimit -n）")
                             << "\n";
            environment_.err.flush();
        };
        hooks.waitingForCallbacks = [&](std::size_t awaited) {
            // Ends the progress display first, so that the next line does not run into an updating
            // one. send() calls finish() again after the batch, so finish() has to bear being
            // called twice.
            progress.finish();
            environment_.out << say("Waiting up to " + std::to_string(options_.verify) + " s for callbacks from " +
                                        std::to_string(awaited) + " terminals",
                                    "等待 " + std::to_string(awaited) + " 台终端的回调，最多 " +
                                        std::to_string(options_.verify) + " 秒")
                             << std::endl;
        };
        const fleet::RolloutRule rule = rolloutRule();
        hooks.phaseChanged = [&](fleet::RolloutPhase phase) { showPhase(phase, rule, progress); };
        hooks.rolloutStopped = [&](const fleet::RolloutStop& stop) {
            // Kept for finish(), which repeats the reason after the summary, where the progress
            // lines no longer push it out of sight.
            rolloutStop_ = stop;
            progress.note(say("stopping: ", "正在停止：") + printableLine(fleet::rolloutStopText(stop, environment_.language)));
        };
        // The values go in by position, so a change in the order of BatchRun's members has to be
        // followed here. The deadline limits one terminal; the time from --verify limits the wait
        // for callbacks afterwards.
        const fleet::BatchRun run{plan_.jobs,
                                  fields_,
                                  {options_.parallel, std::chrono::seconds(options_.deadline), environment_.language},
                                  *report_,
                                  arrivals_.get(),
                                  std::chrono::seconds(options_.verify),
                                  &plan_.carried,
                                  rule};
        // Gets both flags, because they ask for different endings: interrupted lets running
        // terminals finish, stopNow does not. It returns in either case, and run() then looks at
        // stopNow to choose the ending.
        outcomes_ = fleet::runBatch(run, {environment_.interrupted, environment_.stopNow}, hooks);
        progress.finish();
    }

    // Stopped at once: the report keeps every finished row and skipped rows
    // for the rest; the running requests are left behind.
    int stopNow()
    {
        // Uses up plan_.carried, as finish() does, so a run may go through one of the two and not
        // both.
        std::vector<fleet::ReportRow> rows = fleet::takeAllRows(std::move(plan_.carried), outcomes_);
        // Made before the rows are moved into closeReport, since rows must not be read after that.
        const fleet::RunSummary summary = fleet::summarizeRows(rows);
        // The report first: a closing console leaves only seconds.
        const bool written = closeReport(std::move(rows));
        showSummary(summary);
        // A report that is not whole outranks the stop: the caller sees kExitFailed instead of the
        // interrupted code, and no line claims that there is a report.
        if (!written) return kExitFailed;
        environment_.out << said(environment_.language, "Report: ", "报告：") << reportPath_ << std::endl;
        environment_.err << say("Stopped: what was not finished is reported as skipped.",
                                "已停止：未完成的各项在报告中记为 skipped - 用 --retry-failed 发送其余设置")
                         << "\n";
        environment_.err.flush();
        return kExitInterrupted;
    }

    // The terminals by state, then the rows that are not ok, each cause once
    // with its count: "  3 × connect-timeout: the connection timed out - check …".
    void showSummary(const fleet::RunSummary& summary)
    {
        // The overall line goes out with a flush, so it is visible even if the program is ended
        // while the groups are still being printed.
        environment_.out << fleet::summaryLine(summary, environment_.language) << std::endl;
        for (const fleet::ResultGroup& group : summary.notOk) {
            environment_.out << fleet::groupLine(group, environment_.language) << "\n";
            for (const fleet::CauseCount& cause : group.causes) {
                environment_.out << "  " << cause.rows << " × " << fleet::causeCode(cause.cause) << ": "
                                 << printableLine(cause.message) << "\n";
            }
        }
    }

    // The report from the rows in memory, in the list's order. False when
    // it is not whole under its name, or when its .partial could not be
    // written as the run went (and the sending was stopped for it).
    bool closeReport(std::vector<fleet::ReportRow> rows)
    {
        // While this is set, main's limit on a stop does not run, so a slow disk does not get the
        // report cut off halfway. It has to be taken back right after the close, or the limit
        // would stay suspended.
        environment_.setClosingReport(true);
        const fleet::ReportClosing closing = report_->close(std::move(rows), terminals_);
        environment_.setClosingReport(false);
        const std::string partial = report_->partialPath();
        // Two separate results: partialError tells of the rows written during the run,
        // closing.written of the final file. Either can go wrong without the other, so this
        // message does not end the function.
        if (closing.partialError) {
            const std::string why = writeErrorText(*closing.partialError, environment_.language);
            environment_.err << say("error: cannot write " + partial + " (" + why +
                                        "): no new request was sent after that; the requests under way then may have "
                                        "been taken without a row in the report, and a retry sends them again",
                                    "错误：无法写入 " + partial + "（" + why +
                                        "）：此后没有再发送请求；当时正在发送的请求可能已被终端接受而报告中没有记录，"
                                        "重试会再次发送它们")
                             << "\n";
        }
        if (closing.written) {
            if (closing.partialError)
                environment_.err << say("The report is whole all the same, written at the end: ",
                                        "报告仍然完整，已在最后写入：")
                                 << reportPath_ << "\n";
            // A whole report still counts as a failure if the .partial broke earlier, because the
            // sending was stopped for it and the exit code has to show that.
            return !closing.partialError;
        }
        const std::string why = writeErrorText(closing.error, environment_.language);
        // Here the .partial is the record on disk that the user can go on from, so the message
        // names it as the file for --retry-failed. After a partialError it reaches just to that
        // error, and the text says so.
        environment_.err << say("error: cannot write the report " + reportPath_ + " (" + why + ")\n" +
                                    "What was written as the run went is in " + partial +
                                    (closing.partialError ? ", up to the first error" : "") + ".\n" +
                                    "Free some space on that disk, or give --report a file in another folder, then "
                                    "send what is missing with --retry-failed " + partial,
                                "错误：无法写入报告 " + reportPath_ + "（" + why + "）\n" + "运行中写下的内容在 " +
                                    partial + (closing.partialError ? " 中，直到第一个错误为止" : " 中") + "。\n" +
                                    "在该磁盘上腾出空间，或给 --report 另一个文件夹中的文件，然后用 --retry-failed " +
                                    partial + " 发送缺少的部分")
                         << "\n";
        return false;
    }

    int finish()
    {
        // Joins the rows carried from an earlier report with those of this run, so the summary and
        // the new report cover both.
        std::vector<fleet::ReportRow> rows = fleet::takeAllRows(std::move(plan_.carried), outcomes_);
        const fleet::RunSummary summary = fleet::summarizeRows(rows);
        // Shown before the report is closed, the other way round from stopNow(): no closing
        // console is pressing here, and the summary is seen even if the report cannot be written.
        showSummary(summary);
        if (!closeReport(std::move(rows))) {
            environment_.err.flush();
            return kExitFailed;
        }
        environment_.out << said(environment_.language, "Report: ", "报告：") << reportPath_ << std::endl;
        // Said last, where it is seen: the rest was not sent, why, and what to check.
        if (rolloutStop_) {
            environment_.err << printableLine(fleet::rolloutStopText(*rolloutStop_, environment_.language)) << "\n";
            environment_.err.flush();
        }
        // Checked before the summary's verdict, so a Ctrl+C gives the interrupted code even if
        // every row turned out ok. A report that could not be written has already returned
        // kExitFailed above.
        if (environment_.interrupted.load()) {
            environment_.err << say("Interrupted: what was not sent is reported as skipped.",
                                    "已中断：未发送的各项在报告中记为 skipped - 用 --retry-failed 发送其余设置")
                             << "\n";
            return kExitInterrupted;
        }
        // The summary includes carried rows, so a retry that sent everything well can still end
        // with kExitFailed while an older row in it is not ok.
        return summary.allOk() ? kExitOk : kExitFailed;
    }

    const ApplyOptions& options_;
    Environment& environment_;
    std::string configPath_;
    fleet::SettingList settings_;   // what every terminal of a first run gets
    fleet::SettingList retryable_;  // what a retry may send again
    fleet::FieldMap fields_;
    // Names of the controls whose stored password could not be opened. Their fields are empty, so
    // an empty field alone does not prove that config.ini has no value.
    std::vector<std::string> unopened_;
    std::vector<fleet::Terminal> terminals_;
    std::set<std::string> markedCanaries_;  // the list's canary column
    std::optional<fleet::RolloutStop> rolloutStop_;
    // Set for a retry alone. checkRun moves the rows out, so later steps ask plan_.retry instead.
    std::optional<std::vector<fleet::ReportRow>> retryRows_;
    // Empty until checkRun has accepted the input. Its carried rows are moved out by finish() or
    // stopNow(), so nothing may read them after that.
    fleet::RunPlan plan_;
    std::string reportPath_;
    std::unique_ptr<fleet::ReportWriter> report_;
    // Filled by send(). showArrivals reads the rows before finish() passes them to takeAllRows.
    std::vector<fleet::TerminalOutcome> outcomes_;
    std::unique_ptr<fleet::ArrivalCheck> arrivals_;
};

}  // namespace

Subcommand addApplyCommand(CLI::App& app, Environment& environment)
{
    // Shared because the parser writes into it after this function has returned and the callback
    // reads it later still. The returned callback keeps it alive, so it must exist for as long as
    // the parser may write.
    auto options = std::make_shared<ApplyOptions>();
    const text::Language language = environment.language;
    CLI::App* apply = app.add_subcommand(
        "apply", said(language, "Send the settings of config.ini to every terminal of a CSV list, in parallel.", "把 config.ini 中的设置并行发送给 CSV 列表中的每台终端。"));
    apply->add_option("--terminals", options->terminals,
                      said(language, "CSV file with a header row: ip (required), password, name", "带标题行的 CSV 文件：ip（必需）、password、name"));
    apply->add_option("--config", options->config,
                      said(language, "The window's config.ini (default: the one beside this program)", "主窗口的 config.ini（默认：本程序旁边的那个）"));
    apply->add_option("--settings", options->settings,
                      said(language, "Comma-separated setting names, or all (default: those of heartbeat,task,task-result,"
                      "photo,event,qrcode,identify whose URL config.ini holds)", "以逗号分隔的设置名，或 all（默认：heartbeat、task、task-result、photo、event、qrcode、identify 中 config.ini 填了地址的那些）"));
    // No range check here, unlike the numeric options below: the value stays text, and ApplyRun
    // has intervalAccepted judge it when heartbeat is to be sent.
    apply->add_option("--interval", options->interval, said(language, "Heartbeat interval in seconds, 1 to 3600", "心跳间隔（秒），1 到 3600"))
        ->type_name("N")
        ->capture_default_str();
    // The range is enforced while parsing, so ApplyRun never sees a value outside it and has no
    // check of its own.
    apply->add_option("--parallel", options->parallel, said(language, "Terminals at once, 1 to 256", "同时发送的终端数，1 到 256"))
        ->check(CLI::Range(1, fleet::kMaxParallel))
        ->capture_default_str();
    apply->add_option("--report", options->report,
                      said(language, "Report file (default: callbacksetup-report-YYYYMMDD-HHMMSS.csv here)", "报告文件（默认：当前文件夹中的 callbacksetup-report-YYYYMMDD-HHMMSS.csv）"));
    apply->add_flag("--force", options->force, said(language, "Overwrite an existing report file", "覆盖已有的报告文件"));
    apply->add_option("--retry-failed", options->retryFailed,
                      said(language, "Send again what this report (or its .partial) holds as not ok, and everything to "
                      "listed terminals it has no row of; needs --terminals", "重新发送该报告（或其 .partial）中未成功的设置，报告中没有的列表终端发送全部设置；需要 --terminals"));
    // Has an effect on a retry alone, because checkChangedValues runs just when report rows were
    // read.
    apply->add_flag("--resend-changed", options->resendChanged,
                    said(language, "With --retry-failed: a setting whose value in config.ini differs from the one the "
                    "report's ok rows were sent with goes to every terminal again (without it the retry stops)", "与 --retry-failed 同用：config.ini 中的值与报告中成功时发送的值不同的设置，重新发送给每台终端（不加此项则重试停止）"));
    apply->add_option("--deadline", options->deadline,
                      said(language, "Seconds each terminal may take in all, name lookup included", "每台终端最多用时（秒），含名称解析"))
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    apply->add_flag("--allow-empty", options->allowEmpty,
                    said(language, "Also send settings and passwords that are empty (clears a callback)", "空的设置和密码也发送（用于清除回调）"));
    apply->add_flag("--dry-run", options->dryRun,
                    said(language, "Check everything and show each request (passwords as ***); send nothing, write no report", "检查一切并显示每个请求（密码显示为 ***）；不发送，不写报告"));
    // The range starts at 1, so the 0 in ApplyOptions can mean nothing but an option that was not
    // given.
    apply->add_option("--verify", options->verify,
                      said(language, "Listen on the heartbeat URL's port (an address of this computer) and wait up to this "
                      "many seconds for a callback from each terminal; adds an arrival row per terminal", "在心跳回调地址的端口（须为本机地址）上接收回调，最多等待这么多秒，等每台终端的回调；每台终端增加一行 arrival"))
        ->check(CLI::Range(1, 24 * 3600));
    // 0 is within the range and -1 is not, so the unset state cannot be typed by a user.
    apply->add_option("--canary", options->canary,
                      said(language,
                           "Send to the first N reachable terminals (or the rows whose canary column is 1) first, "
                           "and to the rest only when they took everything (with --verify: and called back); 0: "
                           "none (default: 1 above 10 terminals, none on a retry)",
                           "先发给前 N 台能连上的终端（或 canary 列为 1 的行），它们全部接受后（用 --verify 时还须收到回调）"
                           "才发给其余终端；0：不先试（默认：超过 10 台时先试 1 台，重试时不先试）"))
        ->check(CLI::Range(0, 100000));
    apply->add_option("--halt-at", options->haltAt,
                      said(language,
                           "Once 20 terminals have ended, start no more when over this percentage of them are not "
                           "ok; switched-off terminals do not count (default: never)",
                           "已结束的终端达到 20 台后，未成功的超过这个百分比时不再开始新的终端；关机的终端不计（默认：不停止）"))
        ->check(CLI::Range(0, 100));
    apply->add_flag("--yes", options->yes,
                    said(language,
                         "Change the password of more than one terminal without asking (needed when standard "
                         "input is no console)",
                         "修改多台终端的密码时不再询问（标准输入不是控制台时必须给出）"));
    describeCommand(apply,
                    {"callbacksetup-cli apply --terminals site.csv --report site-report.csv",
                     "callbacksetup-cli apply --terminals site.csv --retry-failed site-report.csv --report "
                     "site-retry.csv"},
                    {{kExitOk, said(language, "every terminal took every setting", "每台终端都接受了每项设置")},
                     {kExitFailed, said(language, "a terminal did not, a canary failed or the run halted (see the report)",
                                        "有终端没有全部接受、先试的终端没有成功或发送已停止（见报告）")},
                     {kExitUsage, said(language, "bad input: nothing was sent", "输入有误：什么也没有发送")},
                     {kExitInterrupted, said(language, "interrupted: the report lists what was not sent as skipped", "被中断：报告中未发送的各项记为 skipped")}}, language);
    // Each call makes a fresh ApplyRun, since a run moves its rows and its plan away and cannot be
    // started twice. environment is held by reference and must outlive the callback.
    return {apply, [options, &environment] { return ApplyRun(*options, environment).run(); }};
}

}  // namespace cli
