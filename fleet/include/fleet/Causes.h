#pragma once
// Why a report row ended as it did. The code is what the report's `cause`
// column holds and what summaries and retries read; the one table of texts
// behind it (Chinese for the site window, English for the command line) says
// what happened and what to check next, and every row's message is built
// from it.

#include "commands/SettingCommands.h"
#include "device/DeviceRequest.h"
#include "text/UserLanguage.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace fleet {

// Chinese for the site window; the command line's is the user's (text::userLanguage).
using Language = text::Language;

enum class Cause {
    // ok
    Ok,       // the terminal took the setting
    Arrived,  // the terminal's callback came
    // refused
    Refused,  // the terminal said no
    // unconfirmed
    Unconfirmed,        // an answer that does not say whether the setting took
    AnswerTooLong,      // an answer too long to be read to its end
    AnswerConflicting,  // an answer that says yes and no
    // failed
    AnswerUnreadable,  // an answer came but could not be read
    RequestFailed,     // the exchange broke off after the connection stood
    InvalidValue,      // the value was refused before sending (the interval)
    InvalidAddress,    // the list's address is none: nothing was sent
    HostNotFound,
    ConnectTimeout,
    ConnectRefused,
    NoRoute,
    ConnectFailed,  // another connect error
    ReadTimeout,    // the terminal fell silent
    Deadline,       // the terminal's time ran out during the request
    LocalResources,  // this computer ran out of descriptors, memory or threads
    StoppedUnderWay,  // a stop came while the request was out
    NoCallback,       // the arrival check waited in vain
    Failed,           // a failure of a report that names no cause
    // skipped
    NoConnection,    // not sent: an earlier setting could not connect
    TerminalSilent,  // not sent: the terminal stopped answering
    TimeUp,          // not sent: the terminal's time was up
    Interrupted,     // not sent: the run was stopped
    LocalDisk,       // not sent: the report could not be written
    HeartbeatNotOk,  // arrival not checked: the heartbeat setting was not ok
    CanaryFailed,    // not sent: a terminal sent to first was not ok
    Halted,          // not sent: too many of the terminals that ended were not ok
    NotSent,         // a skipped row of a report that names no cause
};

// The stable code, e.g. "connect-timeout"; and back (nullopt when unknown).
std::string_view causeCode(Cause cause);
std::optional<Cause> causeFromCode(std::string_view code);

// What happened and what to check next, in one line:
// "连接超时 - 检查终端是否通电、网线和IP地址".
std::string causeText(Cause cause, Language language);

// What to check next: the part of the cause's text after " - ", or the
// whole text when it has no such part.
std::string causeAdvice(Cause cause, Language language);

// A row's message: the cause's text and, in brackets, the detail (the
// terminal's own reason, the system's error text), when there is one.
std::string causeMessage(Cause cause, Language language, std::string_view detail = {});

// The one mapping of what the device client and the commands said to a cause.
Cause causeOfFailure(const device::RequestOutcome& outcome);
// An unconfirmed answer's cause says why, where the table has a cause for it.
Cause causeOfVerdict(commands::Verdict verdict, commands::Doubt doubt = commands::Doubt::None);
// What the rest of a terminal's settings are skipped for after a failure of
// this kind; nullopt when sending goes on.
std::optional<Cause> skipCauseAfter(device::FailureKind kind);

// What follows a failure's cause text in brackets: the system's own words
// for the error or the terminal's status line, never the window's message
// with its error number; empty where the cause says it all.
std::string failureDetail(const device::RequestOutcome& outcome);

// "60 s", "60 秒".
std::string secondsText(std::chrono::seconds seconds, Language language);

}  // namespace fleet
