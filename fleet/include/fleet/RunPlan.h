#pragma once
// The checks before a batch run, the same for every front end: the list, the
// settings that can go out, a retry's report, each terminal's passwords, the
// arrival check's address and the report file. Nothing is sent, bound or
// written until the pure checks pass; a refusal names the rule that stopped
// the run and the data a message needs, and each front end words it in its
// own language.
//
// Two steps: checkRun() only looks at what it is given and returns at once;
// startRun() binds the arrival check's port and opens the report. startRun()
// looks a host name up when the heartbeat URL holds one, which can take
// seconds: a front end that must not wait calls it on a worker, or asks
// checkRun() to refuse host names.

#include "fleet/ArrivalCheck.h"
#include "fleet/ReportWriter.h"
#include "fleet/SettingNames.h"
#include "fleet/SiteSend.h"
#include "fleet/TerminalList.h"
#include "fleet/TerminalRun.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fleet {

// The arrival check asked for: listen on the heartbeat URL's host and port.
struct ArrivalRequest {
    std::string heartbeatUrl;
    // False: the host must be an IP literal, so that starting needs no lookup.
    bool hostNamesAllowed = true;
};

// What a front end has when the user starts a run.
struct RunInput {
    // The list in its order; refusals name a terminal by its index here.
    std::vector<Terminal> terminals;
    // What a first run sends every terminal.
    SettingList chosen;
    // What a retry may send again; a terminal the report has no row of gets `chosen`.
    SettingList retryable;
    // The settings-file values (and the interval); the passwords by control
    // name ("pass", "newPass").
    FieldMap fields;
    // Stored passwords that could not be opened, by control name.
    std::vector<std::string> unopenedPasswords;
    // Empty settings and passwords may go out (they clear what the terminal has).
    bool allowEmpty = false;
    std::optional<ArrivalRequest> arrival;
    // Set: a retry of the report that holds these rows, as read. A terminal
    // whose rows stop partway through what the report covers of `chosen` is
    // sent the rest (see unfinishedTerminals).
    std::optional<std::vector<ReportRow>> retryRows;
    // The retry's report file: a .partial (by its name) is known to be cut off.
    std::string retryReportPath;
    // A retry sends these to every listed terminal again, whatever the report
    // says (their value changed since it: see changedValues).
    SettingList resendToEvery;
};

enum class RefusalReason {
    EmptyList,                  // the list holds no terminal
    InvalidAddress,             // row: its address is no IP address (detail: why)
    DuplicateAddress,           // row names the terminal of firstRow again
    NothingChosen,              // no setting can go out
    AnotherSite,                // the retry's report names no listed terminal
    PasswordUnopened,           // row needs the stored `password`, which cannot be opened
    PasswordEmptyInSettings,    // row needs the settings file's `password`, which is empty
    PasswordEmptyInList,        // row's own password in the list is empty
    ArrivalNeedsSetting,        // the arrival check needs `setting` (heartbeat) to go out
    ArrivalUrlNotHttp,          // subject: the heartbeat URL, which is no http:// URL
    ArrivalHostNotIp,           // subject: the URL's host, a name where only IP literals are taken
    ArrivalHostNotLocal,        // subject: the host; detail: the lookup's or the bind's words
    ArrivalCannotListen,        // subject: the local address, port; detail: the listener's words
    ReportExists,               // subject: the report, which may not be replaced
    ReportUnwritable,           // subject: the report; detail: the system's words, when known
};

enum class PasswordKind { Current, New };

struct RunRefusal {
    RefusalReason reason = RefusalReason::EmptyList;
    // The terminal concerned: its index in RunInput::terminals, and the entry.
    std::optional<std::size_t> row;
    Terminal terminal;
    std::optional<std::size_t> firstRow;       // DuplicateAddress: the row that has it first
    PasswordKind password = PasswordKind::Current;
    const SettingName* setting = nullptr;      // ArrivalNeedsSetting
    std::string subject;                       // a URL, host, address or path, as given
    std::uint16_t port = 0;                    // ArrivalCannotListen
    std::string detail;                        // other words from below, English
    std::error_code error;                     // ReportUnwritable: what the system said
};

// Where the arrival check listens.
struct ArrivalTarget {
    std::string host;  // as the URL has it, without an IPv6 literal's brackets
    std::uint16_t port = 80;
};

// What a retry found in its report, for the front end to tell.
struct RetryCounts {
    std::size_t reportRows = 0;
    std::size_t unreportedTerminals = 0;  // listed terminals the report has no row of
    std::size_t unlistedTerminals = 0;    // terminals of the report that are not listed
    // Terminals whose rows stop partway (a run that did not end): the
    // settings they have no row of are sent again.
    std::size_t unfinishedTerminals = 0;
};

struct RunPlan {
    // Per terminal, in the list's order. Empty after a retry whose report
    // holds nothing to send again.
    std::vector<TerminalJob> jobs;
    // A retry's earlier rows that the new report keeps as they are.
    std::vector<ReportRow> carried;
    // The list, whose order the finished report takes.
    std::vector<Terminal> terminals;
    FieldMap fields;
    std::optional<ArrivalTarget> arrival;
    std::optional<RetryCounts> retry;
};

struct RunCheck {
    std::optional<RunPlan> plan;
    std::optional<RunRefusal> refusal;  // set exactly when plan is not
};

// The list on its own: empty, an address that is none, a terminal twice; and
// whether anything of `sendable` can go out. A front end may ask this before
// it asks for a retry's report.
std::optional<RunRefusal> checkList(const std::vector<Terminal>& terminals, const SettingList& sendable);

// Every check that needs no network and no disk, in this order: the list, the
// settings, the retry's report, the passwords, the arrival check's URL.
RunCheck checkRun(const RunInput& input);

struct ReportTarget {
    std::string path;
    bool replaceExisting = false;
    // The report's folder is made when it is missing.
    bool createFolder = false;
};

struct StartedRun {
    std::unique_ptr<ArrivalCheck> arrivals;  // listening, or null without an arrival check
    std::unique_ptr<ReportWriter> report;    // open, holding the carried rows
};

struct RunStart {
    std::optional<StartedRun> started;
    std::optional<RunRefusal> refusal;  // set exactly when started is not; nothing is left open
};

// Starts listening before the report is opened, so that no first heartbeat
// is missed and a port in use leaves no report behind. From any thread.
RunStart startRun(const RunPlan& plan, const ReportTarget& report);

}  // namespace fleet
