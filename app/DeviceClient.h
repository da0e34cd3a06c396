#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "commands/SettingCommands.h"
#include "device/DeviceRequest.h"
#include "device/DeviceRequest.h"

class ModalBoxes;

// devicePost and devicePut as the window uses them: one request to the
// terminal, run off the window's thread while the window repaints and takes
// no input; a failure is shown in the plain message box and gives "".
// A request is given up after `deadline` (apply's limit for a terminal), so a
// terminal that trickles its answer cannot hold the window. Closing the
// window stops the request: it is abandoned unreported, and the window is
// closed (and saves) as soon as the command has returned.
class DeviceClient : public commands::DeviceTransport {
public:
    explicit DeviceClient(ModalBoxes& boxes, std::uint16_t port = 8090,
                          std::chrono::seconds deadline = device::kOverallDeadline);

    std::string devicePost(const commands::ParamList& paramList, const std::string& path,
                           const std::string& deviceIp) override;
    std::string devicePut(const commands::ParamList& paramList, const std::string& path,
                          const std::string& deviceIp) override;

private:
    std::string exchange(device::Method method, const commands::ParamList& paramList,
                         const std::string& path, const std::string& deviceIp);

    ModalBoxes& boxes_;
    std::uint16_t port_;
    std::chrono::seconds deadline_;
};
