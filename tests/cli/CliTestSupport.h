#pragma once
// What the command-line tests share: a folder of their own with an isolated
// home (so the password key is the test's), config.ini written exactly as
// the window writes it, loopback addresses on port 8090 for fake terminals,
// and two ways to run the program: in-process, and as the real executable.

#include "testsupport/FakeTerminal.h"
#include "testsupport/LoopbackTerminals.h"
#include "testsupport/TestFolder.h"
#include "text/UserLanguage.h"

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

// Stand-ins on port 8090 of loopback addresses of their own.
using testsupport::BlackHole;
using testsupport::httpAnswer;
using testsupport::nextLoopbackAddress;
using Terminal = testsupport::LoopbackTerminal;

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// runCli in this process, with standard input `input`; `console` makes
// standard output count as a console; `language` is the user's.
RunResult runInProcess(const std::vector<std::string>& args, const std::string& input = "",
                       bool console = false, text::Language language = text::Language::English);

// The real executable. `whileRunning`, when given, is called with the
// process id once it has started, e.g. to send it a signal. Standard input is
// `input`, or on POSIX the descriptor `inputFd` when one is given (a pipe
// kept open, a pseudo-terminal).
RunResult runProgram(const std::vector<std::string>& args, const std::string& input = "",
                     const std::function<void(int pid)>& whileRunning = {},
                     std::chrono::seconds limit = std::chrono::seconds(60), int inputFd = -1);

// runProgram with the program's CR LF (Windows) read as LF, for checks that
// read lines.
RunResult runSite(const std::vector<std::string>& args, const std::string& input = "",
                  const std::function<void(int pid)>& whileRunning = {}, int inputFd = -1);

// The body of a raw HTTP request.
std::string requestBody(const std::string& request);

}  // namespace cli::test
