#include "commands/SettingCommands.h"

#include "text/IntegerConversion.h"

namespace commands {

namespace {

using Kind = ParamSource::Kind;

ParamSource field(std::string name, std::string control)
{
    return ParamSource{std::move(name), std::move(control), Kind::FieldText};
}

ParamSource base64Switch(std::string control)
{
    return ParamSource{"base64Enable", std::move(control), Kind::Base64Switch};
}

std::vector<SettingCommand> buildTable()
{
    const auto pass = field("pass", "pass");
    return {
        {"setPassWordClick", "setPassWord", "setPassWord", TransportKind::Post,
         {field("oldPass", "pass"), field("newPass", "newPass")}, "密码", false},
        {"setHeartClick", "setHeart", "setDeviceHeartBeat", TransportKind::Post,
         {pass, field("url", "heartEdit"), field("interval", intervalControl)}, "心跳回调地址", true},
        {"setTaskClick", "setTask", "setTaskInterfaceAddress", TransportKind::Post,
         {pass, field("url", "TaskInterfaceEdit")}, "任务回调地址", false},
        {"setProcessResultClick", "setProcessResult", "setTaskProcessingResultsAddress",
         TransportKind::Post, {pass, field("url", "TaskProcessingResultsEdit")}, "任务结果地址", false},
        {"setImgRegCallBackClick", "setImgRegCallBack", "setImgRegCallBack", TransportKind::Post,
         {pass, field("url", "ImgRegCallBackEdit"), base64Switch("ImgBase64Enable")},
         "设备注册回调地址", false},
        {"setEventCallBackClick", "setEventCallBack", "device/eventCallBack", TransportKind::Post,
         {pass, field("url", "eventCallBackEdit")}, "事件回调地址", false},
        {"setQRCodeCallbackClick", "setQRCodeCallback", "device/setQRCodeCallback",
         TransportKind::Post, {pass, field("url", "QRCodeCallbackEdit")}, "二维码回调地址", false},
        {"setIdentifyCallBackClick", "setIdentifyCallBack", "setIdentifyCallBack",
         TransportKind::Post,
         {pass, field("callbackUrl", "IdentifyCallBackEdit"), base64Switch("identifyBase64Enable")},
         "识别回调地址", false},
        {"setRegisterCallbackUrlClick", "setRegisterCallbackUrl", "setRegisterCallbackUrl",
         TransportKind::Put, {pass, field("url", "RegisterCallbackUrlEdit")},
         "手持机人像采集回调地址", false},
    };
}

std::string paramValue(const ParamSource& source, const FieldValues& fields)
{
    if (source.kind == Kind::Base64Switch) return fields.checked(source.control) ? "2" : "1";
    return fields.text(source.control);
}

}  // namespace

const std::vector<SettingCommand>& commandTable()
{
    // Never destroyed: a worker that a stop-at-once left to finish its request
    // may still read it while the process ends.
    static const auto* const table = new std::vector<SettingCommand>(buildTable());
    return *table;
}

const SettingCommand& commandForButton(const std::string& button)
{
    for (const auto& command : commandTable()) {
        if (command.button == button) return command;
    }
    throw std::out_of_range("no setting command for button " + button);
}

CommandRun runCommand(const SettingCommand& command, const FieldValues& fields,
                      DeviceTransport& transport)
{
    // The interval is checked on its converted value before anything is sent;
    // a text that is no number throws ConvertError to the caller.
    if (command.checksInterval) {
        const std::int32_t seconds = text::parseIntegerOrThrow(fields.text(intervalControl));
        if (seconds < intervalMinSeconds || seconds > intervalMaxSeconds) {
            return CommandRun{std::nullopt, std::string(msgIntervalOutOfRange), {}};
        }
    }

    // Values go out exactly as the fields hold them, the interval included.
    ParamList paramList;
    paramList.reserve(command.params.size());
    for (const auto& source : command.params) {
        paramList.push_back(source.name + "=" + paramValue(source, fields));
    }

    const std::string deviceIp = fields.text(deviceIpControl);
    const std::string responseText = command.transport == TransportKind::Put
        ? transport.devicePut(paramList, command.path, deviceIp)
        : transport.devicePost(paramList, command.path, deviceIp);
    return CommandRun{logEntryFor(responseText, command.label), std::nullopt,
                      judgeAnswer(responseText, transport.lastAnswerDoubt())};
}

std::string logEntryFor(const std::string& responseText, const std::string& label)
{
    if (responseText.empty()) return msgSetFailed;
    const char* verdict = judgeAnswer(responseText).verdict == Verdict::Refused ? msgSetRefused : msgSetOk;
    return responseText + "\r\n" + label + verdict;
}

}  // namespace commands
