#include "Progress.h"

#include "Console.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace cli {

namespace {

std::string seconds(std::chrono::steady_clock::duration elapsed)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s",
                  std::chrono::duration<double>(elapsed).count());
    return text;
}

std::string terminalLabel(const fleet::Terminal& terminal)
{
    std::string label = printableLine(terminal.ip);
    if (!terminal.name.empty()) label += " (" + printableLine(terminal.name) + ")";
    return label;
}

}  // namespace

Progress::Progress(Environment& environment, std::size_t total) : environment_(environment), total_(total) {}

void Progress::terminalFinished(const fleet::TerminalOutcome& outcome, std::size_t done)
{
    const std::lock_guard lock(mutex_);
    done_ = done;
    const bool ok = outcome.allOk();
    ++(ok ? ok_ : failed_);

    std::size_t okRows = 0, failedRows = 0, skippedRows = 0;
    for (const fleet::ReportRow& row : outcome.rows) {
        if (row.result == fleet::RowResult::Ok) ++okRows;
        else if (row.result == fleet::RowResult::Skipped) ++skippedRows;
        else ++failedRows;
    }

    if (environment_.outIsTerminal) clearLine();
    for (const fleet::ReportRow& row : outcome.rows) {
        if (row.result == fleet::RowResult::Ok || row.result == fleet::RowResult::Skipped) continue;
        environment_.err << terminalLabel(outcome.terminal) << " " << row.setting << " "
                         << fleet::resultName(row.result) << ": " << printableLine(row.message) << "\n";
    }
    environment_.err.flush();

    if (environment_.outIsTerminal) {
        drawLine();
        return;
    }
    environment_.out << "[" << done << "/" << total_ << "] " << terminalLabel(outcome.terminal) << ": "
                     << (ok ? "ok" : "failed") << " (" << okRows << " ok";
    if (failedRows > 0) environment_.out << ", " << failedRows << " failed";
    if (skippedRows > 0) environment_.out << ", " << skippedRows << " skipped";
    environment_.out << ")" << std::endl;
}

void Progress::tick()
{
    const std::lock_guard lock(mutex_);
    if (environment_.outIsTerminal) drawLine();
}

void Progress::finish()
{
    const std::lock_guard lock(mutex_);
    if (!environment_.outIsTerminal) return;
    drawLine();
    environment_.out << "\n";
    lineWidth_ = 0;
}

void Progress::drawLine()
{
    const std::string line = std::to_string(done_) + "/" + std::to_string(total_) + " terminals done, " +
                             std::to_string(ok_) + " ok, " + std::to_string(failed_) + " failed, " +
                             seconds(std::chrono::steady_clock::now() - start_);
    // Blanks wipe what a longer line left behind; no escape sequences needed.
    std::string padded = line;
    if (lineWidth_ > padded.size()) padded.append(lineWidth_ - padded.size(), ' ');
    environment_.out << "\r" << padded << std::flush;
    lineWidth_ = line.size();
}

void Progress::clearLine()
{
    if (lineWidth_ == 0) return;
    environment_.out << "\r" << std::string(lineWidth_, ' ') << "\r" << std::flush;
    lineWidth_ = 0;
}

}  // namespace cli
