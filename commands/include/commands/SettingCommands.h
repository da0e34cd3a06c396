#pragma once
// The nine setting commands as data, and the one flow that runs any of them.
// Plain C++: the window supplies the field values and the transport.

#include "device/DeviceRequest.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

using ParamList = std::vector<std::string>;

inline constexpr const char* msgSetOk = "设置成功";
inline constexpr const char* msgSetFailed = "接口设置失败";
// Verdict of an answer that judgeAnswer reads as a refusal.
inline constexpr const char* msgSetRefused = "设置失败";
inline constexpr const char* msgIntervalOutOfRange = "心跳间隔时间错误,请输入1-3600整数";

// Controls every command or the heartbeat reads besides its table row.
inline constexpr const char* deviceIpControl = "IP";
inline constexpr const char* intervalControl = "intervalEdit";
inline constexpr int intervalMinSeconds = 1;
inline constexpr int intervalMaxSeconds = 3600;

// What the commands need of the device client. devicePost and devicePut show
// their own failure message and return an empty text after any failure.
class DeviceTransport {
public:
    virtual ~DeviceTransport() = default;
    virtual std::string devicePost(const ParamList& paramList, const std::string& path,
                                   const std::string& deviceIp) = 0;
    virtual std::string devicePut(const ParamList& paramList, const std::string& path,
                                  const std::string& deviceIp) = 0;
    // What the device client found wrong with the last answer besides its
    // text, for transports that keep it; an answer with a doubt confirms nothing.
    virtual device::AnswerDoubt lastAnswerDoubt() const { return device::AnswerDoubt::None; }
};

// Current values of the window's fields, looked up by control name.
class FieldValues {
public:
    virtual ~FieldValues() = default;
    virtual std::string text(const std::string& control) const = 0;
    virtual bool checked(const std::string& control) const = 0;
};

enum class TransportKind { Post, Put };

struct ParamSource {
    enum class Kind { FieldText, Base64Switch };
    std::string name;     // sent as name + "=" + value
    std::string control;  // the field or check box the value comes from
    Kind kind = Kind::FieldText;
};

struct SettingCommand {
    std::string handler;  // e.g. "setHeartClick"
    std::string button;   // e.g. "setHeart"
    std::string path;     // below the terminal's root, no leading "/"
    TransportKind transport = TransportKind::Post;
    std::vector<ParamSource> params;
    std::string label;  // label of the success entry
    bool checksInterval = false;
};

// The nine commands, in the order of the window's declarations.
const std::vector<SettingCommand>& commandTable();
const SettingCommand& commandForButton(const std::string& button);

// What the terminal's answer says about the setting.
enum class Verdict {
    Ok,           // a JSON object whose "success" is true
    Refused,      // "success" is false, "false" or 0 (also in JSON with small faults)
    Unconfirmed,  // any other non-empty answer: nothing says the setting took
    Failed,       // no answer at all
};

// Why an Unconfirmed answer confirms nothing.
enum class Doubt {
    None,                // the verdict is not Unconfirmed
    NoVerdict,           // no "success" member that says yes or no
    ConflictingSuccess,  // "success" members that disagree
    AnswerTooLong,       // device::AnswerDoubt::TooLong
    AnswerCutShort,      // device::AnswerDoubt::CutShort
    AnswerCompressed,    // device::AnswerDoubt::Compressed
};

// "the answer does not say whether the setting took", and so on; empty for None.
std::string_view doubtText(Doubt doubt);

struct AnswerVerdict {
    Verdict verdict = Verdict::Failed;
    // The terminal's own "msg" (or "message") text of a refusal, when it gave one.
    std::string terminalMessage;
    Doubt doubt = Doubt::None;
};

// Reads the verdict from the decoded body of an answer; empty is Failed.
// Ok needs well-formed JSON. A refusal is also read through a trailing comma,
// a raw control character inside a string, text after the object, or a cut
// after a "success" member that another member follows. "success" members
// that disagree are Unconfirmed. An answer the device client doubts is never
// Ok: one longer than the limit or compressed is Unconfirmed, one cut short
// (even to nothing) is Unconfirmed unless it reads as a refusal.
AnswerVerdict judgeAnswer(const std::string& responseText,
                          device::AnswerDoubt answerDoubt = device::AnswerDoubt::None);

// The outcome of one click: a log entry to append, or a message to show.
struct CommandRun {
    std::optional<std::string> logEntry;       // appended to the log, followed by a line break
    std::optional<std::string> plainMessage;   // shown in the plain message box instead
    // The verdict of the answer behind logEntry; Failed when nothing was sent.
    AnswerVerdict answer;
};

// Runs one command. Throws text::ConvertError when the interval text is no number.
CommandRun runCommand(const SettingCommand& command, const FieldValues& fields,
                      DeviceTransport& transport);

// The log entry for an answer: answer, "\r\n", label and the verdict; or
// msgSetFailed alone when the answer is empty. The verdict is msgSetRefused
// when judgeAnswer finds a refusal, and msgSetOk otherwise: the window never
// read more into an answer than that.
std::string logEntryFor(const std::string& responseText, const std::string& label);

}  // namespace commands
