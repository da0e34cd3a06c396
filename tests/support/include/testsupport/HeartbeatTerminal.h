#pragma once
// A terminal that keeps calling back: it answers every request on its port
// with success, and once it has accepted a setDeviceHeartBeat it posts a
// heartbeat to the URL it was given every `interval` seconds, from its own
// loopback address, as a real terminal does from its own IP. It only ever
// calls loopback URLs.

#include "testsupport/FakeTerminal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class HeartbeatTerminal {
public:
    // Listens on `address` (a loopback address), port `port`. `answer`, when
    // given, is the raw HTTP answer to every request instead of a success; the
    // terminal calls back all the same once it has read a heartbeat setting.
    explicit HeartbeatTerminal(const std::string& address, std::uint16_t port = 8090, std::string answer = {});
    ~HeartbeatTerminal();
    HeartbeatTerminal(const HeartbeatTerminal&) = delete;
    HeartbeatTerminal& operator=(const HeartbeatTerminal&) = delete;

    const std::string& address() const { return address_; }
    FakeTerminal& fake() { return *fake_; }
    // Heartbeats answered so far.
    int heartbeatsAnswered() const { return answered_; }

private:
    void accepted(const std::string& request);
    void post(const std::string& host, std::uint16_t port, const std::string& target);

    std::string address_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<int> answered_{0};
    std::thread poster_;
    std::unique_ptr<FakeTerminal> fake_;
};

}  // namespace testsupport
