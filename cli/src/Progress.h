#pragma once
// Progress of a batch run on standard output: on a console one line that
// keeps being redrawn; otherwise one plain line per finished terminal. The
// failures of each terminal go to standard error as it finishes.

#include "cli/CliApp.h"

#include "fleet/FleetRunner.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace cli {

// "192.168.1.21 (Lobby)", safe to print.
std::string terminalLabel(const fleet::Terminal& terminal);

class Progress {
public:
    Progress(Environment& environment, std::size_t total);

    void terminalFinished(const fleet::TerminalOutcome& outcome, std::size_t done);
    // Redraws the console line (the elapsed time moves on); plain output ignores it.
    void tick();
    // A line on standard error between the progress lines (the console line
    // is redrawn under it).
    void note(const std::string& line);
    // Ends the console line; the summary follows on its own lines. Once only.
    void finish();

private:
    void drawLine();  // with mutex_ held
    void clearLine();

    Environment& environment_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t ok_ = 0;
    std::size_t notOk_ = 0;
    std::size_t lineWidth_ = 0;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
};

}  // namespace cli
