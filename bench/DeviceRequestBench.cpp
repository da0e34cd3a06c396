// The cost of one POST round trip through sendDeviceRequest, next to the
// same bytes exchanged over a bare socket, against a terminal on loopback.
// "DeviceVsBare" runs both alternately and reports their ratio, which is the
// client's own overhead.

#include "device/DeviceRequest.h"

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

const device::ParamList kParams{"pass=60281957", "url=http://192.0.2.10:8080/heartbeat", "interval=30"};
const std::string kPath = "setDeviceHeartBeat";
const std::string kAnswer = "HTTP/1.0 200 OK\r\nContent-Length: 33\r\n\r\n{\"result\":1,\"success\":true,\"x\":0}";

// Answers every connection with kAnswer once the request has arrived, then
// closes, as a terminal does for an HTTP/1.0 request.
class LoopbackTerminal {
public:
    LoopbackTerminal() : acceptor_(context_, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackTerminal() {
        stopping_ = true;
        net::io_context context;
        tcp::socket wake(context);
        error_code ignored;
        wake.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void serve() {
        std::array<char, 4096> chunk;
        while (!stopping_) {
            error_code ec;
            tcp::socket socket(context_);
            acceptor_.accept(socket, ec);
            if (ec || stopping_) continue;
            std::string request;
            std::size_t expected = std::string::npos;
            while (request.size() < expected) {
                const std::size_t n = socket.read_some(net::buffer(chunk), ec);
                if (ec) break;
                request.append(chunk.data(), n);
                const auto headerEnd = request.find("\r\n\r\n");
                if (expected == std::string::npos && headerEnd != std::string::npos) {
                    const auto at = request.find("Content-Length: ");
                    expected = headerEnd + 4 + std::strtoul(request.c_str() + at + 16, nullptr, 10);
                }
            }
            if (ec) continue;
            net::write(socket, net::buffer(kAnswer), ec);
            socket.shutdown(tcp::socket::shutdown_send, ec);
        }
    }

    net::io_context context_;
    tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

LoopbackTerminal& terminal() {
    static LoopbackTerminal instance;
    return instance;
}

std::string deviceExchange(std::uint16_t port) {
    device::RequestSettings settings = device::RequestSettings::forMethod(device::Method::Post);
    settings.port = port;
    const device::RequestOutcome outcome =
        device::sendDeviceRequest(device::Method::Post, kParams, kPath, "127.0.0.1", settings);
    if (outcome.failed) std::abort();
    return outcome.responseText;
}

// The same request bytes, written and answered with nothing around them.
std::string bareExchange(std::uint16_t port) {
    static const std::string body = device::encodeFormBody(kParams);
    static const std::string request =
        "POST /" + kPath + " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
        "Content-Length: " + std::to_string(body.size()) + "\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\n\r\n" + body;
    net::io_context context;
    tcp::socket socket(context);
    socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
    net::write(socket, net::buffer(request));
    std::string answer;
    error_code ec;
    net::read(socket, net::dynamic_buffer(answer), ec);
    if (ec != net::error::eof) std::abort();
    return answer.substr(answer.find("\r\n\r\n") + 4);
}

void BareSocket(benchmark::State& state) {
    const std::uint16_t port = terminal().port();
    for (auto _ : state) benchmark::DoNotOptimize(bareExchange(port));
}

void DeviceRequest(benchmark::State& state) {
    const std::uint16_t port = terminal().port();
    for (auto _ : state) benchmark::DoNotOptimize(deviceExchange(port));
}

// Alternates both exchanges so drift of the machine hits both alike; the
// timed part is the device client's.
void DeviceVsBare(benchmark::State& state) {
    const std::uint16_t port = terminal().port();
    Clock::duration deviceTotal{};
    Clock::duration bareTotal{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(deviceExchange(port));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(bareExchange(port));
        const auto end = Clock::now();
        deviceTotal += middle - start;
        bareTotal += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    if (bareTotal.count() > 0) {
        state.counters["bare_us"] = benchmark::Counter(
            std::chrono::duration<double, std::micro>(bareTotal).count() / static_cast<double>(state.iterations()));
        state.counters["ratio"] = std::chrono::duration<double>(deviceTotal).count() /
                                  std::chrono::duration<double>(bareTotal).count();
    }
}

}  // namespace

BENCHMARK(BareSocket)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceVsBare)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
