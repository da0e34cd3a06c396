#pragma once
// A recording stand-in for the device client and the window's field values,
// shared by the command tests.

#include "commands/SettingCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace commands::testing {

struct RecordedCall {
    TransportKind method;
    ParamList paramList;
    std::string path;
    std::string deviceIp;
};

class RecordingTransport : public DeviceTransport {
public:
    std::string answer = "{\"success\":true}";
    device::AnswerDoubt doubt = device::AnswerDoubt::None;
    std::vector<RecordedCall> calls;

    device::AnswerDoubt lastAnswerDoubt() const override { return doubt; }

    std::string devicePost(const ParamList& paramList, const std::string& path,
                           const std::string& deviceIp) override
    {
        calls.push_back({TransportKind::Post, paramList, path, deviceIp});
        return answer;
    }
    std::string devicePut(const ParamList& paramList, const std::string& path,
                          const std::string& deviceIp) override
    {
        calls.push_back({TransportKind::Put, paramList, path, deviceIp});
        return answer;
    }
};

// Field values by control name; a lookup of a control the window lacks fails
// the test, so a misspelt control name cannot pass silently.
class MapFields : public FieldValues {
public:
    std::map<std::string, std::string> texts;
    std::map<std::string, bool> checks;

    std::string text(const std::string& control) const override
    {
        const auto it = texts.find(control);
        if (it == texts.end()) {
            ADD_FAILURE() << "text of unknown control " << control;
            return {};
        }
        return it->second;
    }
    bool checked(const std::string& control) const override
    {
        const auto it = checks.find(control);
        if (it == checks.end()) {
            ADD_FAILURE() << "checked state of unknown control " << control;
            return false;
        }
        return it->second;
    }
};

// Distinct values in every field, so a command that reads the wrong one shows.
inline MapFields typicalFields()
{
    MapFields fields;
    fields.texts = {
        {"IP", "192.168.1.88"},
        {"pass", "60281957"},
        {"newPass", "87654321"},
        {"heartEdit", "http://192.168.1.10:8080/api/heartbeat"},
        {"intervalEdit", "10"},
        {"TaskInterfaceEdit", "http://192.168.1.10:8080/api/task"},
        {"TaskProcessingResultsEdit", "http://192.168.1.10:8080/api/taskResult"},
        {"ImgRegCallBackEdit", "http://192.168.1.10:8080/api/imgReg"},
        {"eventCallBackEdit", "http://192.168.1.10:8080/api/event"},
        {"QRCodeCallbackEdit", "http://192.168.1.10:8080/api/qrcode"},
        {"IdentifyCallBackEdit", "http://192.168.1.10:8080/api/identify"},
        {"RegisterCallbackUrlEdit", "http://192.168.1.10:8080/api/portrait"},
    };
    fields.checks = {{"ImgBase64Enable", true}, {"identifyBase64Enable", true}};
    return fields;
}

}  // namespace commands::testing
