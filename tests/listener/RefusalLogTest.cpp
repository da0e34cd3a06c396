// Refused requests: counted per sender, at most one line per sender per
// second, and what went unshown said in the next line and the totals.

#include "listener/CallbackRecorder.h"
#include "listener/LocalTime.h"
#include "listener/RefusalLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace listener {
namespace {

using namespace std::chrono_literals;

// The steps below are offsets in milliseconds from this instant, so the one-second limit is tested
// without waiting.
const Clock::time_point kLogStart = Clock::from_time_t(1700000000);

TEST(RefusalLogTest, OneLinePerSenderPerSecondTheRestCounted) {
    RefusalLog log;
    struct Step {
        Clock::duration at;
        const char* sender;
        std::optional<std::uint64_t> line;  // the unshown count its line carries; none: no line
    };
    const Step steps[] = {
        {0ms, "127.0.0.5", 0},
        {100ms, "127.0.0.6", 0},  // another sender has its own second
        {200ms, "127.0.0.5", std::nullopt},
        {900ms, "127.0.0.5", std::nullopt},
        {1000ms, "127.0.0.5", 2},  // a second after its last line
        {1100ms, "127.0.0.5", std::nullopt},
        {1500ms, "127.0.0.6", 0},
    };
    for (const Step& step : steps) {
        // Zero and no value differ: 0 means print a line with nothing to add, no value means print
        // none.
        EXPECT_EQ(log.note({kLogStart + step.at, step.sender, 431, "header over 16 KiB"}), step.line)
            << step.sender << " at " << std::chrono::duration_cast<std::chrono::milliseconds>(step.at).count();
    }
    // Shown or not, each refusal counts, and asking for an unknown sender gives 0.
    EXPECT_EQ(log.refusedFrom("127.0.0.5"), 5u);
    EXPECT_EQ(log.refusedFrom("127.0.0.6"), 2u);
    EXPECT_EQ(log.refusedFrom("127.0.0.7"), 0u);
    const RefusalLog::Totals totals = log.totals();
    EXPECT_EQ(totals.refused, 7u);
    EXPECT_EQ(totals.senders, 2u);
    // Three were held back in all, but the line at 1000 ms already told of two of them.
    EXPECT_EQ(totals.notShown, 1u) << "only the one after the last line is still unsaid";
    EXPECT_EQ(log.senders(), (std::vector<std::pair<std::string, std::uint64_t>>{{"127.0.0.5", 5}, {"127.0.0.6", 2}}));
}

TEST(RefusalLogTest, LineSaysTimeSenderStatusReasonAndWhatWentUnshown) {
    const Refusal refusal{kLogStart, "127.0.0.5", 413, "body over 32 MiB"};
    const std::string time = formatLocalTime(kLogStart);
    // An empty name leaves out the brackets, and a count of 0 leaves out the closing remark.
    EXPECT_EQ(formatRefusalLine(refusal, "", 0), time + " 127.0.0.5 refused 413: body over 32 MiB");
    // Control characters in the name are escaped, so a name from the list cannot disturb the
    // console either.
    EXPECT_EQ(formatRefusalLine(refusal, "大门\x1b[2J", 3),
              time + " 127.0.0.5 [大门\\x1B[2J] refused 413: body over 32 MiB (and 3 more since the last line)");
}

TEST(RefusalLogTest, RecorderPrintsTheLinesWithTheTerminalsName) {
    CallbackTable table(std::vector<ExpectedTerminal>{{"127.0.0.2", "Gate"}});
    std::vector<std::string> lines;
    // The printer refers to lines, which must therefore outlive the recorder.
    CallbackRecorder recorder(table, nullptr, {}, {}, [&](const std::string& line) { lines.push_back(line); });
    // Refusals at 0, 100, 200 and 300 ms print one line and hold back three. The one at 1200 ms is
    // past the second, so it prints the other line, with "3 more".
    for (int i = 0; i < 4; ++i) recorder.refuse({kLogStart + i * 100ms, "127.0.0.2", 400, "malformed request (bad method)"});
    recorder.refuse({kLogStart + 1200ms, "127.0.0.2", 400, "malformed request (bad method)"});
    ASSERT_EQ(lines.size(), 2u);
    // Searched for rather than compared whole, since the line begins with the local time.
    EXPECT_NE(lines[0].find(" 127.0.0.2 [Gate] refused 400: malformed request (bad method)"), std::string::npos);
    EXPECT_NE(lines[1].find("(and 3 more since the last line)"), std::string::npos) << lines[1];
    EXPECT_EQ(recorder.refusals().refusedFrom("127.0.0.2"), 5u);
    EXPECT_EQ(table.find("127.0.0.2")->count, 0u) << "a refusal is not a callback";
}

}  // namespace
}  // namespace listener
