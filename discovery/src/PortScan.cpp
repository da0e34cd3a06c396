#include "discovery/PortScan.h"

#include "device/LocalShortage.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_set>

namespace discovery {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr std::chrono::milliseconds kTick{100};

struct ProbeState {
    ProbeState(net::io_context& context, Ipv4 address) : socket(context), timer(context) { probe.address = address; }

    tcp::socket socket;
    net::steady_timer timer;
    // Bumped at each new deadline, so that a deadline which had already
    // fired when it was replaced does not close the socket.
    unsigned phase = 0;
    bool timedOut = false;
    bool cancelled = false;
    bool finished = false;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    Probe probe;
    std::string request;
    std::string answer;
    // Only a probe that asks has an answer to read: a sweep of thousands of
    // connects holds no buffers.
    std::unique_ptr<std::array<char, 2048>> chunk;
};

class Scanner {
public:
    Scanner(const std::vector<Ipv4>& addresses, const ScanOptions& options, const std::atomic<bool>& cancel,
            const ScanCallbacks& callbacks)
        : addresses_(addresses), options_(options), cancel_(cancel), callbacks_(callbacks)
    {
    }

    ScanResult run()
    {
        launch();
        tick();
        context_.run();
        std::sort(result_.found.begin(), result_.found.end(),
                  [](const Probe& a, const Probe& b) { return a.address < b.address; });
        report();
        return std::move(result_);
    }

private:
    using State = std::shared_ptr<ProbeState>;

    void launch()
    {
        while (!result_.cancelled && live_.size() < parallel_) {
            if (!retry_.empty()) {
                connect(retry_.back());
                retry_.pop_back();
            } else if (next_ < addresses_.size()) {
                connect(addresses_[next_++]);
            } else {
                break;
            }
        }
    }

    bool finishedAll() const
    {
        return live_.empty() && (result_.cancelled || (next_ == addresses_.size() && retry_.empty()));
    }

    void tick()
    {
        if (cancel_ && !result_.cancelled) {
            result_.cancelled = true;
            for (const State& state : live_) {
                state->cancelled = true;
                error_code ignored;
                state->socket.close(ignored);
            }
        }
        if (finishedAll()) return;
        report();
        ticker_.expires_after(kTick);
        ticker_.async_wait([this](error_code ec) {
            if (!ec) tick();
        });
    }

    void report()
    {
        if (callbacks_.progress) callbacks_.progress({result_.done, addresses_.size(), result_.found.size()});
    }

    // Closes the socket when the deadline passes, unless a later one replaced it.
    void armDeadline(const State& state, std::chrono::milliseconds within)
    {
        const unsigned phase = ++state->phase;
        state->timer.expires_after(within);
        state->timer.async_wait([state, phase](error_code ec) {
            if (ec || phase != state->phase || state->finished) return;
            state->timedOut = true;
            error_code ignored;
            state->socket.close(ignored);
        });
    }

    void connect(Ipv4 address)
    {
        auto state = std::make_shared<ProbeState>(context_, address);
        live_.insert(state);
        armDeadline(state, options_.connectTimeout);
        const tcp::endpoint endpoint(net::ip::address_v4(address), options_.port);
        state->socket.async_connect(endpoint, [this, state](error_code ec) {
            if (device::localShortage(ec) && live_.size() > 1 && !state->cancelled) {
                // Out of file descriptors (or socket buffers): ask this
                // address again once fewer are open.
                parallel_ = live_.size() - 1;
                retry_.push_back(state->probe.address);
                return forget(state);
            }
            if (ec) {
                state->probe.error = ec;
                state->probe.outcome = state->cancelled                       ? ProbeOutcome::Cancelled
                                       : state->timedOut                      ? ProbeOutcome::TimedOut
                                       : ec == net::error::connection_refused ? ProbeOutcome::Refused
                                                                              : ProbeOutcome::Failed;
                return finish(state);
            }
            state->probe.outcome = ProbeOutcome::Opened;
            if (!options_.askHttp || state->cancelled) return finish(state);
            ask(state);
        });
    }

    void ask(const State& state)
    {
        armDeadline(state, options_.answerTimeout);
        std::string host = ipv4Text(state->probe.address);
        if (options_.port != 80) host += ":" + std::to_string(options_.port);
        state->request = "GET / HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
        state->chunk = std::make_unique<std::array<char, 2048>>();
        net::async_write(state->socket, net::buffer(state->request), [this, state](error_code ec, std::size_t) {
            if (ec) return finish(state);
            read(state);
        });
    }

    void read(const State& state)
    {
        const std::size_t room = std::min(state->chunk->size(), options_.answerLimit - state->answer.size());
        state->socket.async_read_some(net::buffer(state->chunk->data(), room),
                                      [this, state](error_code ec, std::size_t size) {
                                          state->answer.append(state->chunk->data(), size);
                                          if (ec || state->answer.size() >= options_.answerLimit) return finish(state);
                                          read(state);
                                      });
    }

    // Ends a probe without a result.
    void forget(const State& state)
    {
        state->finished = true;
        state->timer.cancel();
        error_code ignored;
        state->socket.close(ignored);
        live_.erase(state);
    }

    void finish(const State& state)
    {
        if (state->finished) return;
        forget(state);

        Probe& probe = state->probe;
        probe.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              state->started);
        if (probe.outcome != ProbeOutcome::Cancelled) ++result_.done;
        if (probe.outcome == ProbeOutcome::Opened) {
            if (options_.askHttp) probe.answer = readHostAnswer(state->answer);
            result_.found.push_back(probe);
        }
        if (callbacks_.probed) callbacks_.probed(probe);
        launch();
        if (finishedAll()) ticker_.cancel();
    }

    const std::vector<Ipv4>& addresses_;
    const ScanOptions& options_;
    const std::atomic<bool>& cancel_;
    const ScanCallbacks& callbacks_;

    net::io_context context_{1};
    net::steady_timer ticker_{context_};
    std::unordered_set<State> live_;
    std::size_t parallel_ = std::max<std::size_t>(options_.parallel, 1);
    std::size_t next_ = 0;
    std::vector<Ipv4> retry_;
    ScanResult result_;
};

}  // namespace

ScanResult scanPorts(const std::vector<Ipv4>& addresses, const ScanOptions& options, const std::atomic<bool>& cancel,
                     const ScanCallbacks& callbacks)
{
    return Scanner(addresses, options, cancel, callbacks).run();
}

}  // namespace discovery
