#pragma once
// What the command-line tests share: a folder of their own with an isolated
// home (so the password key is the test's), config.ini written exactly as
// the window writes it, loopback addresses on port 8090 for fake terminals,
// and two ways to run the program: in-process, and as the real executable.

#include "testsupport/FakeTerminal.h"
#include "testsupport/TestFolder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli::test {

using testsupport::TestFolder;

// config.ini as the window saves it: passwords protected, the rest as typed.
struct ConfigValues {
    std::string pass = "cfg-Secret-1";
    std::string newPass = "cfg-NewSecret-2";
    bool photoBase64 = true;
    bool identifyBase64 = false;
    std::string urlBase = "http://10.9.8.7:8888/";
    std::vector<std::string> emptyControls;  // fields saved empty
};
void writeConfig(const std::string& path, const ConfigValues& values);

// A loopback address (127.x.y.z) of its own for each call, so that tests
// running at the same time never share one.
std::string nextLoopbackAddress();

// A fake terminal on port 8090 of a fresh loopback address, answering every
// connection with `body` (or with the raw bytes of `script` when given).
class Terminal {
public:
    explicit Terminal(const std::string& body = "{\"success\":true}");
    explicit Terminal(testsupport::FakeTerminal::Script script);

    const std::string& ip() const { return ip_; }
    testsupport::FakeTerminal& fake() { return *fake_; }
    // The requests served so far, waiting for `count` of them.
    std::vector<std::string> requests(std::size_t count) { return fake_->receivedRequests(count); }
    int connections() const { return fake_->connections(); }

private:
    std::string ip_;
    std::unique_ptr<testsupport::FakeTerminal> fake_;
};

// A loopback address with a listener on 8090 whose accept queue is full, so a
// connect there times out as one to a switched-off terminal.
class BlackHole {
public:
    BlackHole();
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;
    bool ready() const { return ready_; }
    const std::string& ip() const { return ip_; }

private:
    struct Sockets;  // the listener and the connections that fill its queue
    std::string ip_;
    std::unique_ptr<Sockets> sockets_;
    bool ready_ = false;
};

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// runCli in this process, with standard input `input`; `console` makes
// standard output count as a console.
RunResult runInProcess(const std::vector<std::string>& args, const std::string& input = "",
                       bool console = false);

// The real executable. `whileRunning`, when given, is called with the
// process id once it has started, e.g. to send it a signal. Standard input is
// `input`, or on POSIX the descriptor `inputFd` when one is given (a pipe
// kept open, a pseudo-terminal).
RunResult runProgram(const std::vector<std::string>& args, const std::string& input = "",
                     const std::function<void(int pid)>& whileRunning = {},
                     std::chrono::seconds limit = std::chrono::seconds(60), int inputFd = -1);

std::string httpAnswer(const std::string& body);

// The body of a raw HTTP request.
std::string requestBody(const std::string& request);

}  // namespace cli::test
