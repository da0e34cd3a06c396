#include "fleet/PlannedRequest.h"

#include "text/IntegerConversion.h"
#include "device/DeviceRequest.h"

namespace fleet {

namespace {

constexpr const char* kHidden = "***";

// Takes the request a command would make and answers nothing.
class CapturingTransport : public commands::DeviceTransport {
public:
    std::string devicePost(const commands::ParamList& paramList, const std::string& path,
                           const std::string& deviceIp) override
    {
        return capture(device::Method::Post, paramList, path, deviceIp);
    }
    std::string devicePut(const commands::ParamList& paramList, const std::string& path,
                          const std::string& deviceIp) override
    {
        return capture(device::Method::Put, paramList, path, deviceIp);
    }

    device::Method method = device::Method::Post;
    commands::ParamList paramList;
    std::string path;
    std::string deviceIp;
    bool called = false;

private:
    std::string capture(device::Method m, const commands::ParamList& params, const std::string& p,
                        const std::string& ip)
    {
        method = m;
        paramList = params;
        path = p;
        deviceIp = ip;
        called = true;
        return {};
    }
};

bool isPasswordControl(const std::string& control) { return control == "pass" || control == "newPass"; }

}  // namespace

PlannedRequest planRequest(const SettingName& setting, const commands::FieldValues& fields)
{
    PlannedRequest planned;
    const commands::SettingCommand& command = setting.command();
    CapturingTransport transport;
    try {
        const commands::CommandRun run = commands::runCommand(command, fields, transport);
        if (run.plainMessage) planned.problem = *run.plainMessage;
    } catch (const text::ConvertError& error) {
        planned.problem = std::string(error.what()) + ".";
    }
    if (!transport.called) return planned;

    const std::optional<std::string> real =
        device::deviceRequestText(transport.method, transport.paramList, transport.path, transport.deviceIp);
    if (!real) {
        planned.problem = "invalid IP address";
        return planned;
    }
    commands::ParamList hidden = transport.paramList;
    for (std::size_t i = 0; i < hidden.size() && i < command.params.size(); ++i) {
        if (isPasswordControl(command.params[i].control)) hidden[i] = command.params[i].name + "=" + kHidden;
    }
    std::string shown = *device::deviceRequestText(transport.method, hidden, transport.path, transport.deviceIp);
    // The form encoding may have escaped the stars.
    for (std::size_t at = 0; (at = shown.find("=%2A%2A%2A", at)) != std::string::npos;)
        shown.replace(at, 10, std::string("=") + kHidden);
    const std::size_t realBody = real->find("\r\n\r\n");
    const std::size_t shownBody = shown.find("\r\n\r\n");
    planned.text = real->substr(0, realBody) + shown.substr(shownBody);
    return planned;
}

}  // namespace fleet
