#pragma once
// The nine setting commands as data, and the one flow that runs any of them.
// Plain C++: the window supplies the field values and the transport.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace commands {

using ParamList = std::vector<std::string>;

inline constexpr const char* msgSetOk = "设置成功";
inline constexpr const char* msgSetFailed = "接口设置失败";

// What the commands need of the device client. devicePost and devicePut show
// their own failure message and return an empty text after any failure.
class DeviceTransport {
public:
    virtual ~DeviceTransport() = default;
    virtual std::string devicePost(const ParamList& paramList, const std::string& path,
                                   const std::string& deviceIp) = 0;
    virtual std::string devicePut(const ParamList& paramList, const std::string& path,
                                  const std::string& deviceIp) = 0;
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

struct CommandSpec {
    std::string handler;  // e.g. "setHeartClick"
    std::string button;   // e.g. "setHeart"
    std::string path;     // below the terminal's root, no leading "/"
    TransportKind transport = TransportKind::Post;
    std::vector<ParamSource> params;
    std::string label;  // label of the success entry
    bool checksInterval = false;
};

// The nine commands, in the order of the window's declarations.
const std::vector<CommandSpec>& commandTable();
const CommandSpec& commandForButton(const std::string& button);

// The outcome of one click: a log entry to append, or a message to show.
struct CommandRun {
    std::optional<std::string> logEntry;       // appended to the log, followed by a line break
    std::optional<std::string> plainMessage;   // shown in the plain message box instead
};

// Runs one command. Throws ConvertError when the interval text is no number.
CommandRun runCommand(const CommandSpec& command, const FieldValues& fields,
                      DeviceTransport& transport);

// The log entry for an answer: answer, "\r\n", label and the verdict; or
// msgSetFailed alone when the answer is empty.
std::string logEntryFor(const std::string& responseText, const std::string& label);

}  // namespace commands
