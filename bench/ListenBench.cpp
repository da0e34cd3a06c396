// listen_bench: the callback receiver under load, on loopback.
//
// 1. Rate: 254 senders, each bound to its own address 127.0.0.2 to
//    127.0.0.255, post 200 heartbeats of about 300 bytes each over one
//    keep-alive connection. The receiver (server, table, console line written
//    to the null device) is timed next to a minimal Beast server in this file
//    that answers the same requests and records nothing. Goal: at least 0.7
//    times its rate.
// 2. Memory: 20 senders each post a 4 MB body at once; the peak resident
//    memory of this process during that phase is printed. Goal: at most
//    150 MiB.
// 3. A crowd: 1024 senders each announce a 32 MiB body at once, against the
//    default budget of 256 MiB for bodies in flight. Bodies are charged as
//    their bytes come: those that do not fit beside the others are answered
//    503 as they grow. Goals: every sender answered, at least one served,
//    peak resident memory at most 256 MiB plus 96 MiB (the senders' one
//    shared body, buffers and the rest).
// 4. Tricklers: 8 senders announce 32 MiB bodies (the whole default budget)
//    and send one byte, while the 254 senders of (1) post 20 heartbeats
//    each. Goal: every heartbeat answered 200.

#include "listener/CallbackRecorder.h"
#include "listener/CallbackServer.h"
#include "listener/CallbackTable.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using SteadyClock = std::chrono::steady_clock;

constexpr int kSenders = 254;
constexpr int kHeartbeatsPerSender = 200;
constexpr int kLargeSenders = 20;
constexpr std::size_t kLargeBody = 4 * 1000 * 1000;
constexpr std::size_t kServerThreads = 2;
constexpr int kRounds = 3;
constexpr int kCrowd = 1024;
constexpr std::size_t kCrowdBody = 32 * 1024 * 1024;
constexpr int kTricklers = 8;
constexpr int kTricklerHeartbeats = 20;
const std::string kAnswer = R"({"success":true})";

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

std::string heartbeatRequest() {
    const std::string body =
        R"({"deviceKey":"84E0F42A6B1C3D5E","time":"1700000000000","ip":"192.168.1.23","personCount":1532,)"
        R"("faceCount":1498,"version":"GD-V5.23.1-20231101","freeDisk":"5123MB","cpu":"12%","mem":"41%",)"
        R"("status":"online","net":"eth0"})";
    return "POST /HeartBeat HTTP/1.1\r\nHost: 127.0.0.1:8888\r\nContent-Type: application/json\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The receiver's rival: answers every request at once, keeps nothing.
class MinimalServer {
public:
    MinimalServer() : acceptor_(context_, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
        accept();
        for (std::size_t i = 0; i < kServerThreads; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~MinimalServer() {
        context_.stop();
        for (auto& thread : threads_) thread.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session> {
        explicit Session(tcp::socket&& socket) : stream(std::move(socket)) {}
        void read() {
            request = {};
            http::async_read(stream, buffer, request, [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec) return;
                self->response = {};
                self->response.result(http::status::ok);
                self->response.version(self->request.version());
                self->response.set(http::field::content_type, "application/json");
                self->response.body() = kAnswer;
                self->response.keep_alive(self->request.keep_alive());
                self->response.prepare_payload();
                http::async_write(self->stream, self->response, [self](error_code writeError, std::size_t) {
                    if (!writeError && self->response.keep_alive()) self->read();
                });
            });
        }
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
    };

    void accept() {
        acceptor_.async_accept(net::make_strand(context_), [this](error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(std::move(socket))->read();
            accept();
        });
    }

    net::io_context context_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

// Senders, each on its own loopback address, posting `request` `count`
// times over one connection; returns the seconds until all were answered.
double runSenders(std::uint16_t port, int senders, int count, const std::string& request,
                  std::function<void()> whileRunning = {}) {
    net::io_context context;
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};

    struct Sender : std::enable_shared_from_this<Sender> {
        Sender(net::io_context& context, const std::string& request) : socket(context), request(request) {}
        tcp::socket socket;
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        const std::string& request;
        int left = 0;
        std::atomic<int>* answered = nullptr;
        std::atomic<int>* failed = nullptr;

        void next() {
            if (left-- == 0) return;
            net::async_write(socket, net::buffer(request), [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec) return self->fail();
                self->response = {};
                http::async_read(self->socket, self->buffer, self->response,
                                 [self](error_code readError, std::size_t) {
                                     if (readError || self->response.result() != http::status::ok) return self->fail();
                                     ++*self->answered;
                                     self->next();
                                 });
            });
        }
        void fail() { ++*failed; }
    };

    const tcp::endpoint server(net::ip::address_v4::loopback(), port);
    const auto start = SteadyClock::now();
    for (int i = 0; i < senders; ++i) {
        auto sender = std::make_shared<Sender>(context, request);
        sender->left = count;
        sender->answered = &answered;
        sender->failed = &failed;
        sender->socket.open(tcp::v4());
        // 127.0.0.2, 127.0.0.3, ...: each sender is a terminal of its own.
        sender->socket.bind(tcp::endpoint(net::ip::address_v4(0x7F000002u + static_cast<unsigned>(i)), 0));
        sender->socket.async_connect(server, [sender](error_code ec) {
            if (ec) return sender->fail();
            sender->next();
        });
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { context.run(); });
    if (whileRunning) whileRunning();
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    if (failed != 0 || answered != senders * count) {
        std::fprintf(stderr, "listen_bench: %d of %d answered, %d senders failed\n", answered.load(),
                     senders * count, failed.load());
        std::exit(1);
    }
    return seconds;
}

// The receiver as `listen` runs it: server, table and one console line per
// callback, the lines going to the null device.
struct Receiver {
    Receiver()
        : out(std::fopen(kNullDevice, "wb")),
          recorder(table, nullptr,
                   [this](const std::string& line, const listener::CallbackTable::Arrival&) {
                       std::fwrite(line.data(), 1, line.size(), out);
                       std::fputc('\n', out);
                   },
                   [](const std::string&) {}),
          server(
              settings(), [this](listener::Callback&& callback) { recorder.record(std::move(callback)); },
              [this](const listener::Refusal& refusal) { recorder.refuse(refusal); }) {
        const listener::StartOutcome started = server.start();
        if (started.failed) {
            std::fprintf(stderr, "listen_bench: %s\n", started.errorText.c_str());
            std::exit(1);
        }
    }
    ~Receiver() {
        server.stop();
        std::fclose(out);
    }
    static listener::ServerSettings settings() {
        listener::ServerSettings s;
        s.bindAddress = "127.0.0.1";
        s.port = 0;
        s.threads = kServerThreads;
        return s;
    }
    std::FILE* out;
    listener::CallbackTable table;
    listener::CallbackRecorder recorder;
    listener::CallbackServer server;
};

// Outcome of the crowd: who was served, who refused, who got no answer.
struct CrowdOutcome {
    int served = 0;
    int refused = 0;
    int unanswered = 0;
    double seconds = 0;
};

// `senders` senders announce `body`'s length at once; a sender not refused
// within half a second sends the body. Each sender's final answer counts.
CrowdOutcome runCrowd(std::uint16_t port, int senders, const std::string& body) {
    net::io_context context;
    CrowdOutcome outcome;
    const std::string head = "POST /photo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    struct Sender : std::enable_shared_from_this<Sender> {
        Sender(net::io_context& context) : socket(context), timer(context) {}
        tcp::socket socket;
        net::steady_timer timer;
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
    };
    const tcp::endpoint server(net::ip::address_v4::loopback(), port);
    const auto start = SteadyClock::now();
    for (int i = 0; i < senders; ++i) {
        auto sender = std::make_shared<Sender>(context);
        sender->socket.open(tcp::v4());
        sender->socket.bind(tcp::endpoint(net::ip::address_v4(0x7F000102u + static_cast<unsigned>(i)), 0));
        sender->socket.async_connect(server, [&, sender](error_code ec) {
            if (ec) return void(++outcome.unanswered);
            net::async_write(sender->socket, net::buffer(head), [&, sender](error_code writeError, std::size_t) {
                if (writeError) return void(++outcome.unanswered);
                http::async_read(sender->socket, sender->buffer, sender->response,
                                 [&, sender](error_code readError, std::size_t) {
                                     sender->timer.cancel();
                                     if (readError) return void(++outcome.unanswered);
                                     const auto status = sender->response.result();
                                     ++(status == http::status::ok                    ? outcome.served
                                        : status == http::status::service_unavailable ? outcome.refused
                                                                                      : outcome.unanswered);
                                 });
                sender->timer.expires_after(std::chrono::milliseconds(500));
                sender->timer.async_wait([&, sender](error_code waitError) {
                    if (waitError) return;  // answered before: refused
                    net::async_write(sender->socket, net::buffer(body), [](error_code, std::size_t) {});
                });
            });
        });
    }
    context.run();  // one thread: the senders' counts need no lock
    outcome.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    return outcome;
}

// Senders from 127.0.1.2 on that announce a body of kCrowdBody and send its
// first byte, then nothing: open as long as the sockets live.
std::vector<std::unique_ptr<tcp::socket>> startTricklers(net::io_context& context, std::uint16_t port) {
    const std::string head = "POST /photo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(kCrowdBody) + "\r\n\r\n{";
    std::vector<std::unique_ptr<tcp::socket>> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        auto socket = std::make_unique<tcp::socket>(context);
        socket->open(tcp::v4());
        socket->bind(tcp::endpoint(net::ip::address_v4(0x7F000102u + static_cast<unsigned>(i)), 0));
        socket->connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
        net::write(*socket, net::buffer(head));
        tricklers.push_back(std::move(socket));
    }
    return tricklers;
}

#ifdef __linux__
// Resident memory of this process in KiB: now ("VmRSS") or its peak ("VmHWM").
long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}
#endif

}  // namespace

int main() {
    const std::string heartbeat = heartbeatRequest();
    const int total = kSenders * kHeartbeatsPerSender;
    std::printf("%d senders x %d heartbeats of %zu bytes over keep-alive, %zu server threads\n", kSenders,
                kHeartbeatsPerSender, heartbeat.size(), kServerThreads);

    // Alternate the two servers and keep each one's best round: the machine
    // is shared, the best round is the least disturbed one.
    double bestReceiver = 1e9;
    double bestMinimal = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        {
            Receiver receiver;
            bestReceiver = std::min(bestReceiver, runSenders(receiver.server.port(), kSenders, kHeartbeatsPerSender, heartbeat));
            if (receiver.table.rows().size() != static_cast<std::size_t>(kSenders)) {
                std::fprintf(stderr, "listen_bench: the table has %zu senders\n", receiver.table.rows().size());
                return 1;
            }
        }
        {
            MinimalServer minimal;
            bestMinimal = std::min(bestMinimal, runSenders(minimal.port(), kSenders, kHeartbeatsPerSender, heartbeat));
        }
    }
    const double receiverRate = total / bestReceiver;
    const double minimalRate = total / bestMinimal;
    const double ratio = receiverRate / minimalRate;
    std::printf("receiver:       %8.0f callbacks/s\n", receiverRate);
    std::printf("minimal server: %8.0f callbacks/s\n", minimalRate);
    std::printf("ratio:          %8.2f (goal >= 0.70) %s\n", ratio, ratio >= 0.7 ? "met" : "MISSED");

    const std::string largeBody(kLargeBody, 'A');
    const std::string largeRequest = "POST /photo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                     "Content-Length: " + std::to_string(largeBody.size()) + "\r\n\r\n" + largeBody;
#ifdef __linux__
    Receiver receiver;
    // Start the peak count afresh for this phase (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS");
    const double seconds = runSenders(receiver.server.port(), kLargeSenders, 1, largeRequest);
    const long peak = statusKiB("VmHWM");
    const double peakMiB = peak / 1024.0;
    std::printf("%d senders x %zu-byte body at once: %.2f s, resident before %.1f MiB, peak %.1f MiB "
                "(goal <= 150 MiB, the senders' shared request included) %s\n",
                kLargeSenders, kLargeBody, seconds, before / 1024.0, peakMiB, peakMiB <= 150.0 ? "met" : "MISSED");
    bool crowdMet = true;
    {
        // Both ends of every connection are in this process.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4 * kCrowd) {
            limit.rlim_cur = std::min<rlim_t>(4 * kCrowd, limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        const std::string crowdBody(kCrowdBody, 'A');
        Receiver crowdReceiver;
        std::ofstream("/proc/self/clear_refs") << "5";
        const CrowdOutcome crowd = runCrowd(crowdReceiver.server.port(), kCrowd, crowdBody);
        const double crowdPeak = statusKiB("VmHWM") / 1024.0;
        const double crowdGoal = 256.0 + 96.0;
        crowdMet = crowd.unanswered == 0 && crowd.served >= 1 && crowdPeak <= crowdGoal;
        std::printf("%d senders x %zu-byte body at once: %.2f s, %d served, %d refused 503, "
                    "%d unanswered, peak %.1f MiB (goal <= %.0f MiB) %s\n",
                    kCrowd, kCrowdBody, crowd.seconds, crowd.served, crowd.refused, crowd.unanswered, crowdPeak,
                    crowdGoal, crowdMet ? "met" : "MISSED");
    }
#else
    (void)largeRequest;
    const bool crowdMet = true;
#endif
    {
        // runSenders ends the bench when a heartbeat is not answered 200.
        Receiver receiver;
        net::io_context context;
        const auto tricklers = startTricklers(context, receiver.server.port());
        const double seconds = runSenders(receiver.server.port(), kSenders, kTricklerHeartbeats, heartbeat);
        std::printf("%d senders x %d heartbeats beside %d senders holding %zu-byte announcements: %.2f s, "
                    "all answered 200: met\n",
                    kSenders, kTricklerHeartbeats, kTricklers, kCrowdBody, seconds);
    }
#ifndef __linux__
    std::printf("peak memory: measured on Linux only\n");
#endif
    return ratio >= 0.7 && crowdMet ? 0 : 2;
}
