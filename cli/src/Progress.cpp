#include "Progress.h"

#include "Console.h"

#include "fleet/RunSummary.h"

#include <algorithm>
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

// The columns a line takes on a console: a Chinese character (three bytes
// of UTF-8 here) two, any other character one.
std::size_t displayWidth(const std::string& line)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        width += (byte & 0xF0) == 0xE0 ? 2 : 1;
    }
    return width;
}

// "5 ok, 1 refused, 1 skipped": the ok rows always, the others when there are any.
std::string rowCounts(const std::vector<fleet::ReportRow>& rows, fleet::Language language)
{
    constexpr fleet::RowResult kOrder[] = {fleet::RowResult::Ok, fleet::RowResult::Refused,
                                           fleet::RowResult::Unconfirmed, fleet::RowResult::Failed,
                                           fleet::RowResult::Skipped};
    std::string counts;
    for (const fleet::RowResult result : kOrder) {
        const auto count = std::count_if(rows.begin(), rows.end(),
                                         [&](const fleet::ReportRow& row) { return row.result == result; });
        if (count == 0 && result != fleet::RowResult::Ok) continue;
        if (!counts.empty()) counts += language == fleet::Language::Chinese ? "，" : ", ";
        counts += language == fleet::Language::Chinese
                      ? std::string(fleet::resultWord(result, language)) + " " + std::to_string(count)
                      : std::to_string(count) + " " + std::string(fleet::resultName(result));
    }
    return counts;
}

}  // namespace

std::string terminalLabel(const fleet::Terminal& terminal)
{
    std::string label = printableLine(terminal.ip);
    if (!terminal.name.empty()) label += " (" + printableLine(terminal.name) + ")";
    return label;
}

Progress::Progress(Environment& environment, std::size_t total) : environment_(environment), total_(total) {}

void Progress::terminalFinished(const fleet::TerminalOutcome& outcome, std::size_t done)
{
    const std::lock_guard lock(mutex_);
    done_ = done;
    const fleet::RowResult state = fleet::terminalState(outcome.rows);
    ++(state == fleet::RowResult::Ok ? ok_ : notOk_);

    if (environment_.outIsTerminal) clearLine();
    for (const fleet::ReportRow& row : outcome.rows) {
        if (row.result == fleet::RowResult::Ok || row.result == fleet::RowResult::Skipped) continue;
        environment_.err << terminalLabel(outcome.terminal) << " " << row.setting << " "
                         << fleet::resultWord(row.result, environment_.language) << ": " << printableLine(row.message)
                         << "\n";
    }
    environment_.err.flush();

    if (environment_.outIsTerminal) {
        drawLine();
        return;
    }
    environment_.out << "[" << done << "/" << total_ << "] " << terminalLabel(outcome.terminal) << ": "
                     << fleet::resultWord(state, environment_.language) << " ("
                     << rowCounts(outcome.rows, environment_.language) << ")" << std::endl;
}

void Progress::tick()
{
    const std::lock_guard lock(mutex_);
    if (environment_.outIsTerminal) drawLine();
}

void Progress::note(const std::string& line)
{
    const std::lock_guard lock(mutex_);
    if (environment_.outIsTerminal) clearLine();
    environment_.err << line << std::endl;
    if (environment_.outIsTerminal) drawLine();
}

void Progress::finish()
{
    const std::lock_guard lock(mutex_);
    if (!environment_.outIsTerminal || finished_) return;
    finished_ = true;
    drawLine();
    environment_.out << "\n";
    lineWidth_ = 0;
}

void Progress::drawLine()
{
    const std::string elapsed = seconds(std::chrono::steady_clock::now() - start_);
    const std::string line =
        environment_.language == fleet::Language::Chinese
            ? "已完成 " + std::to_string(done_) + "/" + std::to_string(total_) + " 台，成功 " + std::to_string(ok_) +
                  "，未成功 " + std::to_string(notOk_) + "，用时 " + elapsed
            : std::to_string(done_) + "/" + std::to_string(total_) + " terminals done, " + std::to_string(ok_) +
                  " ok, " + std::to_string(notOk_) + " not ok, " + elapsed;
    // Blanks wipe what a longer line left behind; no escape sequences needed.
    std::string padded = line;
    const std::size_t width = displayWidth(line);
    if (lineWidth_ > width) padded.append(lineWidth_ - width, ' ');
    environment_.out << "\r" << padded << std::flush;
    lineWidth_ = width;
}

void Progress::clearLine()
{
    if (lineWidth_ == 0) return;
    environment_.out << "\r" << std::string(lineWidth_, ' ') << "\r" << std::flush;
    lineWidth_ = 0;
}

}  // namespace cli
