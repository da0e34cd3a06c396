// The checks before a batch run: which rule refuses, and the row, password,
// setting or path the refusal names; then starting, where a refusal leaves
// nothing listening and no report behind.

#include "fleet/RunPlan.h"

#include "testsupport/TestFolder.h"
#include "testsupport/Wine.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace fleet {
namespace {

namespace net = boost::asio;

Terminal listed(std::string ip, std::optional<std::string> password = std::nullopt)
{
    return Terminal{std::move(ip), {}, std::move(password), 0};
}

SettingList settings(std::string_view names)
{
    return names.empty() ? SettingList{} : parseSettingList(names).settings;
}

// A settings file with both passwords and a heartbeat URL; each case changes what it needs.
RunInput siteInput(std::vector<Terminal> terminals, std::string_view chosen = "task")
{
    RunInput input;
    input.terminals = std::move(terminals);
    input.chosen = input.retryable = settings(chosen);
    input.fields.setText("pass", "cfg-pass");
    input.fields.setText("newPass", "cfg-new");
    return input;
}

ReportRow reported(std::string ip, std::string setting, RowResult result)
{
    ReportRow row;
    row.ip = std::move(ip);
    row.setting = std::move(setting);
    row.result = result;
    return row;
}

bool canBind(std::uint16_t port)
{
    net::io_context context;
    net::ip::tcp::acceptor acceptor(context);
    boost::system::error_code ec;
    acceptor.open(net::ip::tcp::v4(), ec);
    if (!ec) acceptor.bind({net::ip::make_address("127.0.0.1"), port}, ec);
    return !ec;
}

std::uint16_t freePort()
{
    net::io_context context;
    net::ip::tcp::acceptor acceptor(context, {net::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

TEST(RunPlanTest, TheListRefusesNamingTheRow)
{
    struct Case {
        const char* name;
        std::vector<std::string> ips;
        const char* chosen;
        RefusalReason reason;
        std::optional<std::size_t> row;
        std::optional<std::size_t> firstRow;
    };
    const Case cases[] = {
        {"empty", {}, "task", RefusalReason::EmptyList, {}, {}},
        {"no ip address", {"10.0.0.1", "10.0.0.300"}, "task", RefusalReason::InvalidAddress, 1, {}},
        {"empty address", {"10.0.0.1", ""}, "task", RefusalReason::InvalidAddress, 1, {}},
        // The same terminal written with a leading zero.
        {"twice", {"10.0.0.1", "10.0.0.2", "10.0.0.01"}, "task", RefusalReason::DuplicateAddress, 2, 0},
        {"nothing chosen", {"10.0.0.1"}, "", RefusalReason::NothingChosen, {}, {}},
        // The list is told first: it is what the user fixes first.
        {"bad list, nothing chosen", {"10.0.0.300"}, "", RefusalReason::InvalidAddress, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Terminal> terminals;
        for (const std::string& ip : c.ips) terminals.push_back(listed(ip));
        const RunCheck check = checkRun(siteInput(terminals, c.chosen));
        ASSERT_FALSE(check.plan);
        ASSERT_TRUE(check.refusal);
        EXPECT_EQ(check.refusal->reason, c.reason);
        EXPECT_EQ(check.refusal->row, c.row);
        EXPECT_EQ(check.refusal->firstRow, c.firstRow);
        if (c.row) {
            EXPECT_EQ(check.refusal->terminal.ip, c.ips[*c.row]);
        }
        if (c.reason == RefusalReason::InvalidAddress) {
            EXPECT_FALSE(check.refusal->detail.empty());
        }
    }

    // Host names stay as written and are each one terminal.
    const RunCheck names = checkRun(siteInput({listed("gate-1.local"), listed("10.0.0.1")}));
    ASSERT_TRUE(names.plan) << static_cast<int>(names.refusal->reason);
    ASSERT_EQ(names.plan->jobs.size(), 2u);
    EXPECT_EQ(names.plan->jobs[0].settings, settings("task"));
}

TEST(RunPlanTest, PasswordRefusalsNameTheTerminalAndThePassword)
{
    // Row 0 brings its own password; row 1 takes the settings file's.
    const std::vector<Terminal> terminals{listed("10.0.0.1", "own"), listed("10.0.0.2")};
    struct Case {
        const char* name;
        const char* chosen;
        const char* emptyPassword;  // control emptied in the settings file
        std::vector<std::string> unopened;
        bool allowEmpty;
        std::optional<RefusalReason> reason;  // unset: the run may go
        std::size_t row;
        PasswordKind password;
    };
    const Case cases[] = {
        {"unopened, needed by row 1", "task", nullptr, {"pass"}, false, RefusalReason::PasswordUnopened, 1,
         PasswordKind::Current},
        {"unopened, even with empty allowed", "task", nullptr, {"pass"}, true, RefusalReason::PasswordUnopened, 1,
         PasswordKind::Current},
        {"empty", "task", "pass", {}, false, RefusalReason::PasswordEmptyInSettings, 1, PasswordKind::Current},
        {"empty allowed", "task", "pass", {}, true, std::nullopt, 0, PasswordKind::Current},
        // Every terminal changing its password needs the new one, row 0 first.
        {"new password empty", "password,task", "newPass", {}, false, RefusalReason::PasswordEmptyInSettings, 0,
         PasswordKind::New},
        {"new password unopened", "password", nullptr, {"newPass"}, false, RefusalReason::PasswordUnopened, 0,
         PasswordKind::New},
        // Nobody changes a password: the new one is not needed.
        {"new password unopened, not sent", "task", nullptr, {"newPass"}, false, std::nullopt, 0,
         PasswordKind::Current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunInput input = siteInput(terminals, c.chosen);
        if (c.emptyPassword) input.fields.setText(c.emptyPassword, "");
        input.unopenedPasswords = c.unopened;
        input.allowEmpty = c.allowEmpty;
        const RunCheck check = checkRun(input);
        if (!c.reason) {
            EXPECT_TRUE(check.plan);
            continue;
        }
        ASSERT_TRUE(check.refusal);
        EXPECT_EQ(check.refusal->reason, *c.reason);
        EXPECT_EQ(check.refusal->row, c.row);
        EXPECT_EQ(check.refusal->terminal.ip, terminals[c.row].ip);
        EXPECT_EQ(check.refusal->password, c.password);
    }

    // A terminal's own empty password is told as the list's.
    RunInput ownEmpty = siteInput({listed("10.0.0.1"), listed("10.0.0.2", "")});
    RunCheck check = checkRun(ownEmpty);
    ASSERT_TRUE(check.refusal);
    EXPECT_EQ(check.refusal->reason, RefusalReason::PasswordEmptyInList);
    EXPECT_EQ(check.refusal->row, 1u);
    ownEmpty.allowEmpty = true;
    EXPECT_TRUE(checkRun(ownEmpty).plan);
}

TEST(RunPlanTest, ARetrySendsWhatItsReportHoldsAsNotOk)
{
    const std::vector<Terminal> terminals{listed("10.0.0.1", "own"), listed("10.0.0.2"), listed("10.0.0.3")};
    const std::vector<ReportRow> rows{reported("10.0.0.1", "task", RowResult::Ok),
                                      reported("10.0.0.2", "task", RowResult::Failed),
                                      reported("10.0.0.9", "task", RowResult::Failed)};
    RunInput input = siteInput(terminals, "task,event");
    input.retryRows = rows;
    const RunCheck check = checkRun(input);
    ASSERT_TRUE(check.plan);
    ASSERT_EQ(check.plan->jobs.size(), 2u);
    EXPECT_EQ(check.plan->jobs[0].terminal.ip, "10.0.0.2");
    EXPECT_EQ(check.plan->jobs[0].settings, settings("task"));
    EXPECT_EQ(check.plan->jobs[1].terminal.ip, "10.0.0.3");
    EXPECT_EQ(check.plan->jobs[1].settings, settings("task,event"));
    EXPECT_EQ(check.plan->carried.size(), 2u);
    ASSERT_TRUE(check.plan->retry);
    EXPECT_EQ(check.plan->retry->reportRows, 3u);
    EXPECT_EQ(check.plan->retry->unreportedTerminals, 1u);
    EXPECT_EQ(check.plan->retry->unlistedTerminals, 1u);
    EXPECT_EQ(check.plan->terminals.size(), 3u);

    // The password refusal names the list's row, not the job's place: the
    // first job is row 1.
    input.fields.setText("pass", "");
    const RunCheck noPassword = checkRun(input);
    ASSERT_TRUE(noPassword.refusal);
    EXPECT_EQ(noPassword.refusal->reason, RefusalReason::PasswordEmptyInSettings);
    EXPECT_EQ(noPassword.refusal->row, 1u);

    // Everything ok: nothing to send, the rows all carried. The front end decides.
    RunInput done = siteInput({listed("10.0.0.1")});
    done.retryRows = std::vector<ReportRow>{reported("10.0.0.1", "task", RowResult::Ok)};
    const RunCheck nothingLeft = checkRun(done);
    ASSERT_TRUE(nothingLeft.plan);
    EXPECT_TRUE(nothingLeft.plan->jobs.empty());
    EXPECT_EQ(nothingLeft.plan->carried.size(), 1u);

    RunInput elsewhere = siteInput({listed("10.0.0.1")});
    elsewhere.retryRows = std::vector<ReportRow>{reported("10.7.7.7", "task", RowResult::Failed)};
    const RunCheck otherSite = checkRun(elsewhere);
    ASSERT_TRUE(otherSite.refusal);
    EXPECT_EQ(otherSite.refusal->reason, RefusalReason::AnotherSite);

    // A retry goes by what it may send again, not by what a first run sends.
    RunInput nothingRetryable = siteInput({listed("10.0.0.1")});
    nothingRetryable.retryable.clear();
    nothingRetryable.retryRows = std::vector<ReportRow>{};
    const RunCheck nothing = checkRun(nothingRetryable);
    ASSERT_TRUE(nothing.refusal);
    EXPECT_EQ(nothing.refusal->reason, RefusalReason::NothingChosen);
}

TEST(RunPlanTest, TheArrivalCheckNeedsTheHeartbeatAndAUrlToListenOn)
{
    struct Case {
        const char* url;
        const char* chosen;
        bool hostNamesAllowed;
        std::optional<RefusalReason> reason;
        std::string subjectOrHost;  // the refusal's subject, or where the plan listens
        std::uint16_t port;
    };
    const Case cases[] = {
        {"http://192.168.1.10:8888/hb", "task", false, RefusalReason::ArrivalNeedsSetting, "", 0},
        {"https://192.168.1.10/hb", "heartbeat", true, RefusalReason::ArrivalUrlNotHttp, "https://192.168.1.10/hb", 0},
        {"", "heartbeat", true, RefusalReason::ArrivalUrlNotHttp, "", 0},
        {"http://laptop.example:8080/hb", "heartbeat", false, RefusalReason::ArrivalHostNotIp, "laptop.example", 0},
        {"http://laptop.example:8080/hb", "heartbeat", true, std::nullopt, "laptop.example", 8080},
        {"http://[::1]:9000/hb", "heartbeat,task", false, std::nullopt, "::1", 9000},
        {"HTTP://192.168.1.10/hb", "heartbeat", false, std::nullopt, "192.168.1.10", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + std::string(" ") + c.chosen);
        RunInput input = siteInput({listed("10.0.0.1")}, c.chosen);
        input.arrival = ArrivalRequest{c.url, c.hostNamesAllowed};
        const RunCheck check = checkRun(input);
        if (c.reason) {
            ASSERT_TRUE(check.refusal);
            EXPECT_EQ(check.refusal->reason, *c.reason);
            EXPECT_EQ(check.refusal->subject, c.subjectOrHost);
            if (c.reason == RefusalReason::ArrivalNeedsSetting) {
                EXPECT_EQ(check.refusal->setting, findSetting("heartbeat"));
            }
            continue;
        }
        ASSERT_TRUE(check.plan);
        ASSERT_TRUE(check.plan->arrival);
        EXPECT_EQ(check.plan->arrival->host, c.subjectOrHost);
        EXPECT_EQ(check.plan->arrival->port, c.port);
    }

    // Without the check the URL does not matter.
    RunInput unchecked = siteInput({listed("10.0.0.1")}, "heartbeat");
    const RunCheck check = checkRun(unchecked);
    ASSERT_TRUE(check.plan);
    EXPECT_FALSE(check.plan->arrival);
}

class RunStartTest : public ::testing::Test {
protected:
    RunPlan plan(std::optional<ArrivalTarget> arrival = std::nullopt) const
    {
        RunInput input = siteInput({listed("127.0.0.1")});
        input.retryable = settings("task");
        input.retryRows = std::vector<ReportRow>{reported("127.0.0.1", "task", RowResult::Ok)};
        RunPlan made = *checkRun(input).plan;
        made.arrival = std::move(arrival);
        return made;
    }
    std::string path(const std::string& name) const { return text::pathToUtf8(folder_.path(name)); }

    testsupport::TestFolder folder_;
};

TEST_F(RunStartTest, TheReportOpensWhereItMayAndHoldsTheCarriedRows)
{
    folder_.write("old.csv", "keep me");
    folder_.write("a-file", "");
    struct Case {
        const char* name;
        std::string path;
        bool replace;
        bool createFolder;
        std::optional<RefusalReason> reason;
    };
    const Case cases[] = {
        {"new", path("new.csv"), false, false, std::nullopt},
        {"existing", path("old.csv"), false, false, RefusalReason::ReportExists},
        {"existing, replaced", path("old.csv"), true, false, std::nullopt},
        {"missing folder, made", path("reports/2026/r.csv"), false, true, std::nullopt},
        {"missing folder", path("elsewhere/r.csv"), false, false, RefusalReason::ReportUnwritable},
        {"folder is a file", path("a-file/r.csv"), false, true, RefusalReason::ReportUnwritable},
        {"no path", "", false, true, RefusalReason::ReportUnwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunStart start = startRun(plan(), {c.path, c.replace, c.createFolder});
        if (c.reason) {
            ASSERT_TRUE(start.refusal);
            EXPECT_EQ(start.refusal->reason, *c.reason);
            EXPECT_EQ(start.refusal->subject, c.path);
            EXPECT_FALSE(std::filesystem::exists(text::pathFromUtf8(partialReportName(c.path))));
            continue;
        }
        ASSERT_TRUE(start.started) << static_cast<int>(start.refusal->reason);
        EXPECT_FALSE(start.started->arrivals);
        const std::string partial = testsupport::readBytes(text::pathFromUtf8(start.started->report->partialPath()));
        EXPECT_NE(partial.find("127.0.0.1,,task,ok"), std::string::npos) << partial;
    }
}

TEST_F(RunStartTest, TheArrivalCheckListensBeforeTheReportOpens)
{
    const std::uint16_t port = freePort();
    RunStart start = startRun(plan(ArrivalTarget{"127.0.0.1", port}), {path("r.csv"), false, false});
    ASSERT_TRUE(start.started) << start.refusal->detail;
    ASSERT_TRUE(start.started->arrivals);
    EXPECT_EQ(start.started->arrivals->where(), "127.0.0.1:" + std::to_string(port));
    EXPECT_FALSE(canBind(port));
    start.started.reset();
    EXPECT_TRUE(canBind(port));

    // The report cannot be opened: the listener it had started is closed again.
    const RunStart noReport = startRun(plan(ArrivalTarget{"127.0.0.1", port}), {path("missing/r.csv"), false, false});
    ASSERT_TRUE(noReport.refusal);
    EXPECT_EQ(noReport.refusal->reason, RefusalReason::ReportUnwritable);
    EXPECT_TRUE(canBind(port));

    // An existing report stops the run before anything listens.
    folder_.write("old.csv", "keep me");
    const RunStart exists = startRun(plan(ArrivalTarget{"127.0.0.1", port}), {path("old.csv"), false, false});
    ASSERT_TRUE(exists.refusal);
    EXPECT_EQ(exists.refusal->reason, RefusalReason::ReportExists);
    EXPECT_EQ(folder_.read("old.csv"), "keep me");
}

TEST_F(RunStartTest, AnAddressThatCannotListenLeavesNoReport)
{
    net::io_context context;
    net::ip::tcp::acceptor taken(context, {net::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t takenPort = taken.local_endpoint().port();

    const RunStart inUse = startRun(plan(ArrivalTarget{"127.0.0.1", takenPort}), {path("r.csv"), false, false});
    ASSERT_TRUE(inUse.refusal);
    EXPECT_EQ(inUse.refusal->reason, RefusalReason::ArrivalCannotListen);
    EXPECT_EQ(inUse.refusal->subject, "127.0.0.1");
    EXPECT_EQ(inUse.refusal->port, takenPort);
    EXPECT_NE(inUse.refusal->detail.find("already in use"), std::string::npos) << inUse.refusal->detail;

    // A documentation address is no address of this computer; nothing is sent to it.
    const RunStart elsewhere = startRun(plan(ArrivalTarget{"192.0.2.1", 8888}), {path("r.csv"), false, false});
    ASSERT_TRUE(elsewhere.refusal);
    // Wine lets the address probe bind anywhere: the listener's own bind refuses.
    if (testsupport::runningUnderWine()) {
        EXPECT_NE(elsewhere.refusal->reason, RefusalReason::ReportUnwritable);
    } else {
        EXPECT_EQ(elsewhere.refusal->reason, RefusalReason::ArrivalHostNotLocal);
        EXPECT_EQ(elsewhere.refusal->subject, "192.0.2.1");
    }
    EXPECT_NE(elsewhere.refusal->detail.find("192.0.2.1 is not an address of this computer"), std::string::npos)
        << elsewhere.refusal->detail;

    EXPECT_FALSE(std::filesystem::exists(folder_.path("r.csv.partial")));
    EXPECT_FALSE(std::filesystem::exists(folder_.path("r.csv")));
}

}  // namespace
}  // namespace fleet
