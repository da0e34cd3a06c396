// The table of causes: every cause has its code and both texts, and the
// device client's failures map to the cause an installer can act on.

#include "fleet/Causes.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fleet {
namespace {

TEST(CausesTest, EveryCauseHasAStableCodeAndBothTexts)
{
    std::set<std::string_view> codes;
    // The loop walks the enum by number, so it counts on Ok being the first value, NotSent the
    // last, and no gaps between them. A cause placed after NotSent is not reached until this bound
    // moves.
    for (int value = static_cast<int>(Cause::Ok); value <= static_cast<int>(Cause::NotSent); ++value) {
        const Cause cause = static_cast<Cause>(value);
        const std::string_view code = causeCode(cause);
        SCOPED_TRACE(std::string(code));
        // The second member of the insert's result is false when the code is already in the set,
        // so of two causes sharing a code the later one fails.
        EXPECT_TRUE(codes.insert(code).second) << "a code used twice";
        // The way back must give the same cause, since a report's cause column holds the code and
        // not the number.
        EXPECT_EQ(causeFromCode(code), cause);
        const std::string chinese = causeText(cause, Language::Chinese);
        const std::string english = causeText(cause, Language::English);
        EXPECT_FALSE(english.empty());
        // Catches a text copied unchanged from one language to the other.
        EXPECT_NE(chinese, english);
        // Chinese for the installer: no sentence in English slipped in.
        EXPECT_TRUE(std::any_of(chinese.begin(), chinese.end(), [](char c) { return c & 0x80; })) << chinese;
    }
    // Codes are matched as written: the enumerator's spelling is no code, and an unknown one gives
    // an empty optional instead of some default cause.
    EXPECT_FALSE(causeFromCode("Ok"));
    EXPECT_FALSE(causeFromCode(""));
}

TEST(CausesTest, MessageIsTheTextWithTheDetailInBrackets)
{
    // Chinese sets the detail in full-width brackets directly after the text; English uses a space
    // and plain brackets, as the 60-second cases show.
    EXPECT_EQ(causeMessage(Cause::ConnectTimeout, Language::Chinese, "Connect timed out."),
              "连接超时 - 检查终端是否通电、网线和IP地址（Connect timed out.）");
    // Without a detail the message is the bare text, with no empty brackets left behind.
    EXPECT_EQ(causeMessage(Cause::ConnectTimeout, Language::English),
              "the connection timed out - check that the terminal is powered on, its cable and its IP address");
    // Just the ending is compared, so the cause's wording can change freely. The seconds are
    // worded in the message's own language, or the unit would not match.
    EXPECT_TRUE(causeMessage(Cause::Deadline, Language::English, secondsText(std::chrono::seconds(60), Language::English))
                    .ends_with(" (60 s)"));
    EXPECT_TRUE(causeMessage(Cause::Deadline, Language::Chinese, secondsText(std::chrono::seconds(60), Language::Chinese))
                    .ends_with("（60 秒）"));
    // The system's words that the cause already says are not repeated.
    EXPECT_EQ(causeMessage(Cause::ConnectRefused, Language::Chinese, "拒绝连接"), causeText(Cause::ConnectRefused, Language::Chinese));
    // The Chinese text of this cause already begins with 连接超时, so adding it in brackets would say
    // the same thing twice.
    EXPECT_EQ(causeMessage(Cause::ConnectTimeout, Language::Chinese, "连接超时"), causeText(Cause::ConnectTimeout, Language::Chinese));
    // The dropping is not for Chinese details in general: this one still follows the text in its
    // brackets.
    EXPECT_EQ(causeMessage(Cause::ConnectRefused, Language::Chinese, "检查"),
              causeText(Cause::ConnectRefused, Language::Chinese) + "（检查）");
}

TEST(CausesTest, DeviceFailuresMapToCauses)
{
    using device::ConnectProblem;
    using device::FailureKind;
    // The connect problem matters just for the cause of the failed request itself. What is skipped
    // afterwards depends on the kind alone, so the seven Connection rows share NoConnection
    // whatever their problem.
    const struct {
        FailureKind kind;
        ConnectProblem problem;
        Cause cause;
        // The cause for what is not sent to the terminal after such a failure; empty when that
        // kind of failure gives no reason to skip anything.
        std::optional<Cause> skipped;
    } cases[] = {
        {FailureKind::Connection, ConnectProblem::TimedOut, Cause::ConnectTimeout, Cause::NoConnection},
        {FailureKind::Connection, ConnectProblem::Refused, Cause::ConnectRefused, Cause::NoConnection},
        {FailureKind::Connection, ConnectProblem::Unreachable, Cause::NoRoute, Cause::NoConnection},
        {FailureKind::Connection, ConnectProblem::NameNotFound, Cause::HostNotFound, Cause::NoConnection},
        {FailureKind::Connection, ConnectProblem::InvalidAddress, Cause::InvalidAddress, Cause::NoConnection},
        {FailureKind::Connection, ConnectProblem::LocalResources, Cause::LocalResources, Cause::NoConnection},
        {FailureKind::Connection, ConnectProblem::Other, Cause::ConnectFailed, Cause::NoConnection},
        {FailureKind::ReadTimeout, ConnectProblem::None, Cause::ReadTimeout, Cause::TerminalSilent},
        {FailureKind::Deadline, ConnectProblem::None, Cause::Deadline, Cause::TimeUp},
        {FailureKind::Other, ConnectProblem::None, Cause::RequestFailed, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh outcome per row keeps one case's kind and problem from leaking into the next.
        device::RequestOutcome outcome;
        outcome.failed = true;
        outcome.failureKind = c.kind;
        outcome.connectProblem = c.problem;
        EXPECT_EQ(causeOfFailure(outcome), c.cause) << causeCode(c.cause);
        EXPECT_EQ(skipCauseAfter(c.kind), c.skipped) << causeCode(c.cause);
    }
}

// The device client's connect failures as they are made from system errors.
TEST(CausesTest, ConnectErrorsTellTheirProblem)
{
    namespace error = boost::asio::error;
    using device::ConnectProblem;
    const struct {
        boost::system::error_code code;
        // The client's own time-out, which comes without a system error. It must end in the same
        // problem as the system's timed_out, hence the two TimedOut rows.
        bool timedOut;
        ConnectProblem problem;
    } cases[] = {
        {{}, true, ConnectProblem::TimedOut},
        {error::timed_out, false, ConnectProblem::TimedOut},
        {error::connection_refused, false, ConnectProblem::Refused},
        {error::host_unreachable, false, ConnectProblem::Unreachable},
        {error::network_unreachable, false, ConnectProblem::Unreachable},
        {error::no_descriptors, false, ConnectProblem::None},
        {error::connection_reset, false, ConnectProblem::Other},
    };
    for (const auto& c : cases) {
        const device::RequestOutcome outcome = device::connectFailure(c.code, c.timedOut);
        EXPECT_EQ(outcome.connectProblem, c.problem) << c.code.message();
        // Running out of descriptors is this computer's failure, never the connection's.
        const bool local = c.code == error::no_descriptors;
        EXPECT_EQ(outcome.failureKind, local ? device::FailureKind::LocalShortage : device::FailureKind::Connection)
            << c.code.message();
        // The problem is None here, so LocalResources has to come from the failure kind. The table
        // above reaches the same cause the other way, by a Connection failure whose problem is
        // LocalResources.
        if (local) {
            EXPECT_EQ(causeOfFailure(outcome), Cause::LocalResources);
        }
    }
}

// The installer reads the cause's text; beside it only the system's own words,
// never the window's "Socket Error # 10061" (a Windows number, on every system).
TEST(CausesTest, FailureDetailKeepsTheSystemsWordsOnOneLine)
{
    namespace error = boost::asio::error;
    const struct {
        boost::system::error_code code;
        bool timedOut;
        // False where the cause's text stands without system words: the client's own time-out and
        // the shortage of descriptors.
        bool hasDetail;
    } cases[] = {
        {{}, true, false},
        {error::connection_refused, false, true},
        {error::host_unreachable, false, true},
        {error::connection_reset, false, true},
        {error::no_descriptors, false, false},
    };
    for (const auto& c : cases) {
        const device::RequestOutcome outcome = device::connectFailure(c.code, c.timedOut);
        const std::string detail = failureDetail(outcome);
        SCOPED_TRACE(outcome.failureMessage);
        EXPECT_EQ(detail.find("Socket Error"), std::string::npos);
#ifndef _WIN32  // Windows' own text may name its error number (Wine's does for some)
        // Winsock's connection errors are numbers such as 10054, 10061 and 10065, so their common
        // start finds them even without the "Socket Error" words.
        EXPECT_EQ(detail.find("100"), std::string::npos);
#endif
        // The detail goes inside the brackets of a one-line message, so a line end in it would
        // break that message in two.
        EXPECT_EQ(detail.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(detail.find("连接失败,"), std::string::npos) << "the window's advice line";
        if (c.hasDetail) {
#ifdef _WIN32
            // The Windows text in the user's language, asked for in UTF-16.
            EXPECT_FALSE(detail.empty());
#else
            // Here the system's text must come through unchanged, not merely be present.
            EXPECT_EQ(detail, boost::system::error_code(c.code).message());
#endif
        } else {
            EXPECT_EQ(detail, "");
        }
    }
}

}  // namespace
}  // namespace fleet
