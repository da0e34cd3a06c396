#pragma once
// callbacksetup-cli: the window's settings sent from a command line, to one
// terminal or to a whole list. Only parsing, progress and reports live here;
// the commands, the device client and the settings file are the window's.

#include "text/UserLanguage.h"

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

struct Environment {
    std::ostream& out;  // progress, log lines, the summary
    std::ostream& err;  // failure messages, warnings, errors
    std::istream& in;
    bool outIsTerminal = false;        // one updating progress line instead of one line per terminal
    const std::atomic<bool>& interrupted;  // set by Ctrl+C: let running requests finish
    // Set by a second Ctrl+C, SIGTERM, SIGHUP or a closed console: stop at once,
    // after writing what the report must keep.
    const std::atomic<bool>& stopNow;
    std::string defaultConfigPath;     // config.ini beside the executable
    bool inIsTerminal = false;         // a person types: prompt, and do not echo passwords
    // Optional: a subcommand that stops at stopNow calls this once its report
    // is complete on disk. A closing Windows console waits for it (a few
    // seconds at most) before Windows ends the process. The program counts
    // as safe anyway once runCli returns; if a subcommand does not return
    // within a few seconds of stopNow, main ends the program with 130.
    std::function<void()> reportWritten = {};
    // Optional: told while a subcommand writes its report after a stop, so
    // that main's limit on a stop waits for it.
    std::function<void(bool closing)> closingReport = {};
    // The language of what the program says and of its reports' messages
    // (main gives the user's, text::userLanguage).
    text::Language language = text::Language::English;

    void markReportWritten() const
    {
        if (reportWritten) reportWritten();
    }
    void setClosingReport(bool closing) const
    {
        if (closingReport) closingReport(closing);
    }
};

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// args[0] is the program name; every argument is UTF-8.
int runCli(const std::vector<std::string>& args, Environment& environment);

}  // namespace cli
