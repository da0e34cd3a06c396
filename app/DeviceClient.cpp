#include "DeviceClient.h"

#include <QEventLoop>
#include <QString>
#include <thread>

#include "BusyRequestScope.h"
#include "ModalBoxes.h"

DeviceClient::DeviceClient(ModalBoxes& boxes, std::uint16_t port) : boxes_(boxes), port_(port) {}

std::string DeviceClient::devicePost(const commands::ParamList& paramList, const std::string& path,
                                     const std::string& deviceIp) {
    return exchange(device::Method::Post, paramList, path, deviceIp);
}

std::string DeviceClient::devicePut(const commands::ParamList& paramList, const std::string& path,
                                    const std::string& deviceIp) {
    return exchange(device::Method::Put, paramList, path, deviceIp);
}

std::string DeviceClient::exchange(device::Method method, const commands::ParamList& paramList,
                                   const std::string& path, const std::string& deviceIp) {
    auto settings = device::RequestSettings::forMethod(method);
    settings.port = port_;

    device::RequestOutcome outcome;
    {
        BusyRequestScope busy;
        QEventLoop waitForAnswer;
        // The request blocks its own thread only; the window's loop keeps painting.
        std::thread worker([&] {
            outcome = device::sendDeviceRequest(method, paramList, path, deviceIp, settings);
            QMetaObject::invokeMethod(&waitForAnswer, &QEventLoop::quit, Qt::QueuedConnection);
        });
        waitForAnswer.exec();
        worker.join();
    }
    if (outcome.failed) boxes_.showPlain(QString::fromStdString(outcome.failureMessage));
    return outcome.responseText;
}
