#include "DeviceClient.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "BusyRequestScope.h"
#include "ModalBoxes.h"

namespace {

// What the request's thread shares with the window's. The thread may outlive
// the call (a stopped request is left to end on its own), so it owns a share.
struct RequestInFlight {
    std::mutex mutex;
    std::optional<device::RequestOutcome> outcome;
    bool abandoned = false;
    QEventLoop* waiting = nullptr;  // touched on the window's thread only
};

}  // namespace

DeviceClient::DeviceClient(ModalBoxes& boxes, std::uint16_t port, std::chrono::seconds deadline)
    : boxes_(boxes), port_(port), deadline_(deadline) {}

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
    // The overall deadline names its length in the failure and limits the name lookup too.
    auto settings = device::RequestSettings::withOverallDeadline(method, deadline_);
    settings.port = port_;

    const auto request = std::make_shared<RequestInFlight>();
    QPointer<QWidget> windowToClose;
    std::optional<device::RequestOutcome> outcome;
    {
        QEventLoop waitForAnswer;
        BusyRequestScope busy([&] { waitForAnswer.quit(); });
        request->waiting = &waitForAnswer;
        // The request blocks its own thread only; the window's loop keeps painting.
        std::thread worker([request, method, paramList, path, deviceIp, settings] {
            device::RequestOutcome sent = device::sendDeviceRequest(method, paramList, path, deviceIp, settings);
            const std::lock_guard lock(request->mutex);
            request->outcome = std::move(sent);
            // Once abandoned the window may be gone, and the application with it.
            if (!request->abandoned)
                QMetaObject::invokeMethod(
                    qApp, [request] { if (request->waiting) request->waiting->quit(); }, Qt::QueuedConnection);
        });
        waitForAnswer.exec();
        request->waiting = nullptr;
        windowToClose = busy.windowToClose();
        {
            const std::lock_guard lock(request->mutex);
            outcome = request->outcome;
            request->abandoned = !outcome;
        }
        if (outcome)
            worker.join();  // only its last steps are left
        else
            worker.detach();  // stopped by a close: it ends at its deadline, or with the process
    }
    if (windowToClose) {
        // Closed as it would have been had no request run: after the command returns.
        QMetaObject::invokeMethod(windowToClose.data(), &QWidget::close, Qt::QueuedConnection);
        return {};
    }
    if (!outcome) return {};  // the application is ending
    if (outcome->failed) boxes_.showPlain(QString::fromStdString(outcome->failureMessage));
    return outcome->responseText;
}
