// callbacksetup-cli apply over a whole site, through the real program: a
// mistake in config.ini costs one terminal (the canary), a run whose
// terminals keep failing halts, and a password change on many terminals is
// confirmed first.

#include "CliTestSupport.h"

#include "testsupport/HeartbeatTerminal.h"
#include "text/Csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#ifndef _WIN32
#include <pty.h>
#include <unistd.h>
#endif

namespace cli::test {
namespace {

constexpr const char* kRefusal = "{\"success\":false,\"msg\":\"密码错误\"}";

// A made-up site: one stand-in per listed terminal, answering `body`, or
// none at all for a switched-off one (its connect is refused at once).
struct Site {
    std::vector<std::string> ips;
    std::vector<std::unique_ptr<Terminal>> terminals;  // null where switched off

    void add(const char* body)
    {
        if (body) {
            terminals.push_back(std::make_unique<Terminal>(body));
            ips.push_back(terminals.back()->ip());
        } else {
            terminals.push_back(nullptr);
            ips.push_back(nextLoopbackAddress());
        }
    }
    // '.' ok, 'r' refuses, '-' switched off.
    explicit Site(const std::string& pattern)
    {
        for (const char c : pattern) add(c == '-' ? nullptr : c == 'r' ? kRefusal : "{\"success\":true}");
    }
    std::string csv(const std::string& header = "ip", const std::map<std::size_t, std::string>& extra = {}) const
    {
        std::string text = header + "\n";
        for (std::size_t i = 0; i < ips.size(); ++i) {
            text += ips[i];
            if (header.find(',') != std::string::npos) text += "," + (extra.count(i) ? extra.at(i) : std::string());
            text += "\n";
        }
        return text;
    }
    std::vector<std::size_t> contacted() const
    {
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < terminals.size(); ++i) {
            if (terminals[i] && terminals[i]->connections() > 0) which.push_back(i);
        }
        return which;
    }
};

// The report's rows: result and cause by "ip setting".
std::map<std::string, std::pair<std::string, std::string>> reportRows(const std::string& bytes)
{
    std::map<std::string, std::pair<std::string, std::string>> rows;
    const text::CsvParse parse = text::parseCsv(bytes.substr(std::min<std::size_t>(3, bytes.size())));
    EXPECT_FALSE(parse.error);
    for (std::size_t i = 1; i < parse.records.size(); ++i) {
        const auto& f = parse.records[i].fields;
        rows[f[0] + " " + f[2]] = {f[3], f[8]};
    }
    return rows;
}

std::size_t withCause(const std::map<std::string, std::pair<std::string, std::string>>& rows, const std::string& cause)
{
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.second.second == cause; }));
}

class ApplyRolloutTest : public ::testing::Test {
protected:
    void SetUp() override { writeConfig(config_, ConfigValues{}); }

    std::vector<std::string> args(const std::string& csv, std::vector<std::string> extra,
                                  const std::string& report = "report.csv")
    {
        std::vector<std::string> made{"apply",  "--terminals", folder_.write("terminals.csv", csv), "--config",
                                      config_, "--report",    folder_.path(report).string(), "--settings",
                                      "heartbeat,task"};
        made.insert(made.end(), extra.begin(), extra.end());
        return made;
    }

    TestFolder folder_;
    std::string config_ = folder_.path("config.ini").string();
};

// config.ini's password is wrong, so every terminal refuses: the canary's
// two requests are all that go out, the rest is skipped for it, and the
// console says what failed on which terminal and what to check.
TEST_F(ApplyRolloutTest, WrongPasswordInConfigCostsOneTerminal)
{
    const struct {
        const char* name;
        std::string pattern;
        std::vector<std::string> extra;
        std::string header;
        std::map<std::size_t, std::string> marks;
        std::vector<std::size_t> contacted;
    } cases[] = {
        {"default: one canary above ten terminals", std::string(12, 'r'), {}, "ip", {}, {0}},
        {"a switched-off first terminal is passed over", "-" + std::string(11, 'r'), {}, "ip", {}, {1}},
        {"three canaries asked for", std::string(12, 'r'), {"--canary", "3"}, "ip", {}, {0, 1, 2}},
        {"the row the list marks", std::string(12, 'r'), {}, "ip,canary", {{4, "是"}}, {4}},
        {"ten terminals: no canary", std::string(10, 'r'), {}, "ip", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"turned off", std::string(12, 'r'), {"--canary", "0"}, "ip", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Site site(c.pattern);
        const std::string report = std::string(c.name).substr(0, 8) + std::to_string(&c - cases) + ".csv";
        const RunResult run = runSite(args(site.csv(c.header, c.marks), c.extra, report));
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(site.contacted(), c.contacted);
        for (const std::size_t i : c.contacted) EXPECT_EQ(site.terminals[i]->requests(2).size(), 2u);
        const auto rows = reportRows(folder_.read(report));
        const std::size_t switchedOff = static_cast<std::size_t>(std::count(c.pattern.begin(), c.pattern.end(), '-'));
        const std::size_t notSent = c.pattern.size() - c.contacted.size() - switchedOff;
        EXPECT_EQ(withCause(rows, "canary-failed"), 2 * notSent);
        EXPECT_EQ(withCause(rows, "refused"), 2 * c.contacted.size());
        if (notSent == 0) continue;
        const std::string& canary = site.ips[c.contacted.front()];
        EXPECT_NE(run.err.find("the canary " + canary + " was not ok, so nothing was sent to the rest: heartbeat "
                               "refused: 密码错误 - check the terminal's password"),
                  std::string::npos)
            << run.err;
    }
}

// The terminals take the heartbeat URL, but nothing they send reaches this
// computer's port, as behind a firewall: the run stops once the canary's
// callback has not come. The retry that follows has no canary: it goes to
// every terminal left.
TEST_F(ApplyRolloutTest, CallbackThatNeverArrivesStopsAfterTheCanary)
{
    ConfigValues values;
    values.urlBase = "http://127.0.0.1:" + std::to_string(testsupport::unusedLoopbackPort()) + "/";
    writeConfig(config_, values);
    const Site site(std::string(12, '.'));
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = runSite(args(site.csv(), {"--verify", "2", "--interval", "1"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the canary's wait is not repeated";
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(site.contacted(), std::vector<std::size_t>{0});
    EXPECT_NE(run.err.find("the canary " + site.ips[0] +
                           " was not ok, so nothing was sent to the rest: callback did not arrive: no callback "
                           "arrived - check that the heartbeat URL is this computer's address and that the "
                           "firewall lets its port through (waited 2 s)"),
              std::string::npos)
        << run.err;
    const auto rows = reportRows(folder_.read("report.csv"));
    EXPECT_EQ(rows.at(site.ips[0] + " arrival"), std::make_pair(std::string("failed"), std::string("no-callback")));
    EXPECT_EQ(withCause(rows, "canary-failed"), 2u * 11u);

    const RunResult retry = runSite(args(site.csv(), {"--retry-failed", folder_.path("report.csv").string(), "--interval", "1"}, "retry.csv"));
    EXPECT_EQ(site.contacted().size(), 12u) << retry.err;
    EXPECT_EQ(withCause(reportRows(folder_.read("retry.csv")), "canary-failed"), 0u);
}

// Terminals whose callbacks do arrive: the canary's comes within the wait
// and the rest follows, each checked at the end as usual.
TEST_F(ApplyRolloutTest, CanaryWhoseCallbackArrivesLetsTheRestGo)
{
    ConfigValues values;
    values.urlBase = "http://127.0.0.1:" + std::to_string(testsupport::unusedLoopbackPort()) + "/";
    writeConfig(config_, values);
    std::vector<std::unique_ptr<testsupport::HeartbeatTerminal>> terminals;
    std::string csv = "ip\n";
    while (terminals.size() < 12) {
        try {
            terminals.push_back(std::make_unique<testsupport::HeartbeatTerminal>(nextLoopbackAddress(), 8090));
            csv += terminals.back()->address() + "\n";
        } catch (const std::exception&) {
            // that address is taken by another test: the next one
        }
    }
    const RunResult run = runSite(args(csv, {"--verify", "10", "--interval", "1"}));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("canary ok: sending to the rest"), std::string::npos) << run.err;
    const auto rows = reportRows(folder_.read("report.csv"));
    for (const auto& terminal : terminals)
        EXPECT_EQ(rows.at(terminal->address() + " arrival").first, "ok") << terminal->address();
}

// Once 20 terminals have ended, more than 30 % of them not ok halts the run
// with the requests under way finished; switched-off terminals do not count.
TEST_F(ApplyRolloutTest, HaltAtStopsASiteThatKeepsFailing)
{
    std::string fortyPercent, tenPercentOff;
    for (int i = 0; i < 12; ++i) fortyPercent += "..rr.";  // the first terminal, the canary, is ok
    for (int i = 0; i < 6; ++i) tenPercentOff += ".....-....";
    const struct {
        const char* name;
        std::string pattern;
        std::vector<std::string> extra;
        std::size_t fewest, most;  // terminals contacted
        bool halted;
    } cases[] = {
        {"40 % refusing halts after about 20", fortyPercent, {"--halt-at", "30", "--parallel", "2"}, 20, 22, true},
        {"without it every terminal is tried", fortyPercent, {"--parallel", "2"}, 60, 60, false},
        {"10 % switched off runs to the end", tenPercentOff, {"--halt-at", "30", "--parallel", "2"}, 54, 54, false},
        {"even with a low limit", tenPercentOff, {"--halt-at", "5", "--parallel", "2"}, 54, 54, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Site site(c.pattern);
        const std::string report = "halt" + std::to_string(&c - cases) + ".csv";
        const RunResult run = runSite(args(site.csv(), c.extra, report));
        EXPECT_EQ(run.code, 1) << run.err;
        const std::size_t contacted = site.contacted().size();
        EXPECT_GE(contacted, c.fewest);
        EXPECT_LE(contacted, c.most);
        const auto rows = reportRows(folder_.read(report));
        EXPECT_EQ(withCause(rows, "halted"), c.halted ? 2 * (c.pattern.size() - contacted) : 0u);
        const bool told = run.err.find("halted: ") != std::string::npos &&
                          run.err.find("Leading cause (") != std::string::npos &&
                          run.err.find("terminals): refused: the terminal refused the setting") != std::string::npos;
        EXPECT_EQ(told, c.halted) << run.err;
    }
}

// A new password on more than one terminal needs --yes where nobody can be
// asked, and is asked for on a console.
TEST_F(ApplyRolloutTest, PasswordChangeOnManyTerminalsIsConfirmed)
{
    const struct {
        const char* name;
        int terminals;
        std::vector<std::string> extra;
        int code;
        bool sent;
    } cases[] = {
        {"two terminals, no --yes", 2, {}, 2, false},
        {"two terminals, --yes", 2, {"--yes"}, 0, true},
        {"one terminal needs none", 1, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Site site(std::string(static_cast<std::size_t>(c.terminals), '.'));
        std::vector<std::string> arguments{"apply",    "--terminals", folder_.write("pw.csv", site.csv()),
                                           "--config", config_,       "--report",
                                           folder_.path(std::string("pw") + std::to_string(&c - cases) + ".csv").string(),
                                           "--settings", "password"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult run = runSite(arguments);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(site.contacted().size(), c.sent ? site.ips.size() : 0u);
        if (!c.sent) {
            EXPECT_NE(run.err.find("this changes the password of 2 terminals; add --yes"), std::string::npos)
                << run.err;
        }
    }
#ifndef _WIN32
    for (const auto& [typed, code] : {std::pair{"y\n", 0}, std::pair{"n\n", 2}}) {
        const char* const answer = typed;  // clang 14 lets no lambda capture a structured binding
        SCOPED_TRACE(answer);
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const Site site("...");
        const RunResult run = runSite(
            {"apply", "--terminals", folder_.write("pty.csv", site.csv()), "--config", config_, "--report",
             folder_.path(std::string("pty-") + answer[0] + ".csv").string(), "--settings", "password"},
            "", [&](int) { ASSERT_EQ(::write(master, answer, 2), 2); }, slave);
        EXPECT_EQ(run.code, code) << run.err;
        EXPECT_NE(run.err.find("Change the password of 3 terminals? [y/N] "), std::string::npos) << run.err;
        EXPECT_EQ(site.contacted().size(), code == 0 ? 3u : 0u);
        ::close(master);
        ::close(slave);
    }
#endif
}

}  // namespace
}  // namespace cli::test
