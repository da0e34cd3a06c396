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
    for (int value = static_cast<int>(Cause::Ok); value <= static_cast<int>(Cause::NotSent); ++value) {
        const Cause cause = static_cast<Cause>(value);
        const std::string_view code = causeCode(cause);
        SCOPED_TRACE(std::string(code));
        EXPECT_TRUE(codes.insert(code).second) << "a code used twice";
        EXPECT_EQ(causeFromCode(code), cause);
        const std::string chinese = causeText(cause, Language::Chinese);
        const std::string english = causeText(cause, Language::English);
        EXPECT_FALSE(english.empty());
        EXPECT_NE(chinese, english);
        // Chinese for the installer: no sentence in English slipped in.
        EXPECT_TRUE(std::any_of(chinese.begin(), chinese.end(), [](char c) { return c & 0x80; })) << chinese;
    }
    EXPECT_FALSE(causeFromCode("Ok"));
    EXPECT_FALSE(causeFromCode(""));
}

TEST(CausesTest, MessageIsTheTextWithTheDetailInBrackets)
{
    EXPECT_EQ(causeMessage(Cause::ConnectTimeout, Language::Chinese, "Connect timed out."),
              "连接超时 - 检查终端是否通电、网线和IP地址（Connect timed out.）");
    EXPECT_EQ(causeMessage(Cause::ConnectTimeout, Language::English),
              "the connection timed out - check that the terminal is powered on, its cable and its IP address");
    EXPECT_TRUE(causeMessage(Cause::Deadline, Language::English, secondsText(std::chrono::seconds(60), Language::English))
                    .ends_with(" (60 s)"));
    EXPECT_TRUE(causeMessage(Cause::Deadline, Language::Chinese, secondsText(std::chrono::seconds(60), Language::Chinese))
                    .ends_with("（60 秒）"));
}

TEST(CausesTest, DeviceFailuresMapToCauses)
{
    using device::ConnectProblem;
    using device::FailureKind;
    const struct {
        FailureKind kind;
        ConnectProblem problem;
        Cause cause;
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
        if (local) {
            EXPECT_EQ(causeOfFailure(outcome), Cause::LocalResources);
        }
    }
}

TEST(CausesTest, FailureDetailKeepsTheSystemsWordsOnOneLine)
{
    const struct {
        std::string message;
        std::string detail;
    } cases[] = {
        {"Connect timed out.\n连接失败,请确认设备是否在同一网络内", "Connect timed out."},
        {"Socket Error # 10061\r\nConnection refused.\n连接失败,请确认设备是否在同一网络内",
         "Socket Error # 10061 Connection refused."},
        {"\n连接失败,请确认设备是否在同一网络内", ""},
        {"接口未实现\nHTTP/1.1 404 Not Found", "接口未实现 HTTP/1.1 404 Not Found"},
        {"no complete answer within the deadline", "no complete answer within the deadline"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(failureDetail(c.message), c.detail) << c.message;
}

}  // namespace
}  // namespace fleet
