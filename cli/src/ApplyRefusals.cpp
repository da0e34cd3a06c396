#include "ApplyRefusals.h"

#include "Console.h"
#include "Progress.h"

#include "fleet/Report.h"

#include "text/AppendingFile.h"

namespace cli {

namespace {

// "192.168.1.21 (Lobby) (site.csv, line 3)"
std::string terminalText(const fleet::RunRefusal& refusal, const ApplyFiles& files)
{
    return terminalLabel(refusal.terminal) + " (" + files.terminals + ", line " +
           std::to_string(refusal.terminal.line) + ")";
}

std::string passwordText(const fleet::RunRefusal& refusal)
{
    return refusal.password == fleet::PasswordKind::New ? "new password" : "password";
}

}  // namespace

std::string applyRefusalText(const fleet::RunRefusal& refusal, const ApplyFiles& files)
{
    using Reason = fleet::RefusalReason;
    switch (refusal.reason) {
    case Reason::EmptyList:
        return files.terminals + " lists no terminal: nothing to send";
    // The file's reading refuses these already; a list from elsewhere may hold them.
    case Reason::InvalidAddress:
        return files.terminals + ", line " + std::to_string(refusal.terminal.line) + ": " + refusal.detail;
    case Reason::DuplicateAddress:
        return files.terminals + ", line " + std::to_string(refusal.terminal.line) + ": " +
               printableLine(refusal.terminal.ip) + " is listed twice";
    case Reason::NothingChosen:
        return "nothing to send: " + files.config + " has no URL for any setting asked for";
    case Reason::AnotherSite:
        return "none of the terminals of " + files.retryReport + " is in " + files.terminals +
               ": the report is of another site";
    case Reason::PasswordUnopened:
        return files.config + ": the stored " + passwordText(refusal) +
               " cannot be opened (it was saved by another user or on another computer), and " +
               terminalText(refusal, files) + " needs it";
    case Reason::PasswordEmptyInSettings:
        return "the " + passwordText(refusal) + " for " + terminalText(refusal, files) + " is empty in " +
               files.config + "; --allow-empty sends it empty";
    case Reason::PasswordEmptyInList:
        return "the password for " + terminalText(refusal, files) + " is empty; --allow-empty sends it";
    case Reason::ArrivalNeedsSetting:
        return "--verify needs the heartbeat setting among --settings";
    case Reason::ArrivalUrlNotHttp:
        return "--verify: the heartbeat URL \"" + printableLine(refusal.subject) +
               "\" is not an http:// URL this computer can listen on";
    case Reason::ArrivalHostNotIp:
        return "--verify: the heartbeat URL's host " + printableLine(refusal.subject) + " is not an IP address";
    case Reason::ArrivalHostNotLocal:
        return "--verify: " + printableLine(refusal.detail) + ", so its callbacks cannot be checked here";
    case Reason::ArrivalCannotListen:
        return "--verify: " + printableLine(refusal.detail);
    case Reason::ReportExists:
        return "the report " + refusal.subject + " exists already; use --force to overwrite it";
    case Reason::ReportUnwritable:
        return "cannot write the report " + fleet::partialReportName(refusal.subject) + " (" +
               writeErrorText(refusal.error) + "); nothing was sent";
    }
    return {};
}

std::string writeErrorText(const std::error_code& error)
{
    if (text::isNoSpace(error)) return "the disk is full";
    return error ? printableLine(error.message()) : std::string("the file could not be written");
}

}  // namespace cli
