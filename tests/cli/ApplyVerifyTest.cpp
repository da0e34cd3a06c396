// callbacksetup-cli apply --verify: a terminal that calls back after taking
// its heartbeat URL gets "arrival ok", a silent one "failed", one that
// refused the URL "skipped"; a URL that does not point at this computer
// stops the run before anything is sent.

#include "CliTestSupport.h"

#include "text/Csv.h"
#include "testsupport/FakeTerminal.h"
#include "testsupport/HeartbeatTerminal.h"
#include "testsupport/HttpClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <thread>

namespace cli::test {
namespace {

using namespace std::chrono_literals;

// A heartbeat terminal on port 8090 of an address no other test uses now.
std::unique_ptr<testsupport::HeartbeatTerminal> heartbeatTerminal() {
    // Every try asks for a fresh address, so one whose port 8090 cannot be opened is left behind.
    // Attempts 0 to 20 make 21 tries; the last exception reaches the test, so a lasting failure
    // ends the loop.
    for (int attempt = 0;; ++attempt) {
        try {
            return std::make_unique<testsupport::HeartbeatTerminal>(nextLoopbackAddress(), 8090);
        } catch (const std::exception&) {
            if (attempt == 20) throw;
        }
    }
}

// The report as "ip setting" -> {result, message}.
std::map<std::string, std::pair<std::string, std::string>> reportRows(const std::string& bytes) {
    // The first three bytes are cut off before parsing. A report shorter than that makes substr
    // throw std::out_of_range, which fails the test.
    const text::CsvParse parse = text::parseCsv(bytes.substr(3));
    EXPECT_FALSE(parse.error);
    std::map<std::string, std::pair<std::string, std::string>> rows;
    // Starts at 1 because record 0 is the header row. A repeated address and setting would
    // overwrite the earlier row, so the map's size counts distinct pairs, not lines.
    for (std::size_t i = 1; i < parse.records.size(); ++i) {
        const auto& f = parse.records[i].fields;
        rows[f[0] + " " + f[2]] = {f[3], f[4]};
    }
    return rows;
}

// GoogleTest builds a new fixture for each test, so folder, config and report are not shared
// between tests. A test calls useHeartbeatUrlBase before apply, which passes the config's path to
// the program.
class ApplyVerifyTest : public ::testing::Test {
protected:
    // The base must end in a slash, because writeConfig appends the control's name directly to it.
    void useHeartbeatUrlBase(const std::string& urlBase) {
        ConfigValues values;
        values.urlBase = urlBase;
        writeConfig(config_, values);
    }

    // Names each terminal "T " plus its address, the text that error lines show in brackets.
    // `verify` is the wait in seconds, passed as text.
    RunResult apply(const std::vector<std::string>& ips, const std::string& verify,
                    const std::string& settings = "heartbeat") {
        std::string csv = "ip,name\n";
        for (const std::string& ip : ips) csv += ip + ",T " + ip + "\n";
        return runInProcess({"apply", "--terminals", folder_.write("terminals.csv", csv), "--config", config_,
                             "--report", report_, "--settings", settings, "--interval", "1", "--verify", verify});
    }

    // Must stay the first member: config_ and report_ are built from its path, and members are
    // initialised in the order they are declared.
    TestFolder folder_;
    std::string config_ = folder_.path("config.ini").string();
    std::string report_ = folder_.path("report.csv").string();
    std::uint16_t port_ = testsupport::unusedLoopbackPort();
};

TEST_F(ApplyVerifyTest, ArrivalRowsForCallingSilentAndRefusingTerminals) {
    useHeartbeatUrlBase("http://127.0.0.1:" + std::to_string(port_) + "/");
    const auto calling = heartbeatTerminal();
    Terminal silent;
    // This answer turns the setting down, so the heartbeat row reads "refused" and there is no
    // callback to wait for.
    Terminal refusing("{\"success\":false}");

    const RunResult run = apply({calling->address(), silent.ip(), refusing.ip()}, "3");
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_GE(calling->heartbeatsAnswered(), 1);
    // Out of 2, not 3: the terminal that refused the URL is not counted among those expected to
    // call.
    EXPECT_NE(run.out.find("Callbacks arrived from 1 of 2 terminals"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(silent.ip() + " (T " + silent.ip() + ") arrival failed: no callback arrived - check"),
              std::string::npos)
        << run.err;

    const auto rows = reportRows(folder_.read("report.csv"));
    // Three terminals with a heartbeat row and an arrival row each: 3 x 2 = 6. A skipped check
    // still gets its row.
    EXPECT_EQ(rows.size(), 6u);
    const auto ok = rows.at(calling->address() + " arrival");
    EXPECT_EQ(ok.first, "ok");
    EXPECT_TRUE(std::regex_match(
        ok.second, std::regex("the terminal's callback arrived \\(first \\d\\d:\\d\\d:\\d\\d\\.\\d{3} /heartEdit\\)")))
        << ok.second;
    EXPECT_EQ(rows.at(silent.ip() + " heartbeat").first, "ok");
    EXPECT_EQ(rows.at(silent.ip() + " arrival").first, "failed");
    EXPECT_TRUE(rows.at(silent.ip() + " arrival").second.ends_with(" (waited 3 s)"));
    EXPECT_EQ(rows.at(refusing.ip() + " heartbeat").first, "refused");
    EXPECT_EQ(rows.at(refusing.ip() + " arrival"),
              std::make_pair(std::string("skipped"), std::string("not checked: the heartbeat setting was not ok - solve that first")));
}

TEST_F(ApplyVerifyTest, WaitEndsAsSoonAsEveryTerminalCalled) {
    useHeartbeatUrlBase("http://127.0.0.1:" + std::to_string(port_) + "/");
    const auto first = heartbeatTerminal();
    const auto second = heartbeatTerminal();
    const auto start = std::chrono::steady_clock::now();
    // Verify may wait 60 s here, so finishing under 20 s shows that the run did not sit out the
    // limit. The second setting shows that the arrival check also works when heartbeat is not the
    // only one sent.
    const RunResult run = apply({first->address(), second->address()}, "60", "heartbeat,event");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const auto rows = reportRows(folder_.read("report.csv"));
    EXPECT_EQ(rows.at(first->address() + " arrival").first, "ok");
    EXPECT_EQ(rows.at(second->address() + " arrival").first, "ok");
}

TEST_F(ApplyVerifyTest, AUrlThisComputerCannotReceiveStopsTheRunUnsent) {
    boost::asio::io_context context;
    // Port 0 lets the system choose a free port. The acceptor listens from construction and lives
    // until the test ends, so the port is still occupied when its case runs.
    boost::asio::ip::tcp::acceptor taken(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string takenPort = std::to_string(taken.local_endpoint().port());
    struct Case {
        std::string urlBase;
        std::string settings;
        std::string error;
    };
    const Case cases[] = {
        // Wine lets the address check's probe bind anywhere; the listener's own
        // bind then refuses, with the same words but without "host".
        {"http://192.0.2.1:8888/", "heartbeat", "192.0.2.1 is not an address of this computer"},
        {"http://[2001:db8::1]:8888/", "heartbeat", "2001:db8::1 is not an address of this computer"},
        {"https://127.0.0.1/", "heartbeat", "is not an http:// URL"},
        {"http://127.0.0.1:" + takenPort + "/", "heartbeat", "port " + takenPort + " on 127.0.0.1 is already in use"},
        {"http://127.0.0.1:" + std::to_string(port_) + "/", "event", "--verify needs the heartbeat setting"},
    };
    // Each case has its own terminal, so the connection count covers that case alone. The report
    // path is shared, but no case may create the file, so an earlier run cannot hide a later
    // failure.
    for (const Case& c : cases) {
        useHeartbeatUrlBase(c.urlBase);
        Terminal terminal;
        const RunResult run = apply({terminal.ip()}, "5", c.settings);
        EXPECT_EQ(run.code, 2) << c.urlBase;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.urlBase << ": " << run.err;
        EXPECT_EQ(terminal.connections(), 0) << c.urlBase;
        EXPECT_FALSE(std::filesystem::exists(report_)) << c.urlBase;
    }
}

// A terminal whose callbacks reach the receiver but are refused: its arrival
// row says so, per kind, beside the missing callback.
TEST_F(ApplyVerifyTest, ARefusedTerminalsArrivalRowNamesTheRefusals) {
    useHeartbeatUrlBase("http://127.0.0.1:" + std::to_string(port_) + "/");
    Terminal refused;
    // The requests are sent from a second thread because apply blocks this one until the run ends,
    // and the receiver has to be up to refuse them. The thread may start first, hence the 5 s
    // allowed for connecting.
    std::thread sender([&] {
        // The first request names an unknown transfer coding and is answered 501; the second
        // announces a 40,000,000 byte body and is answered 413 without any of it being sent.
        const std::pair<std::string, int> requests[] = {
            {"POST /HeartBeat HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n", 3},
            {"POST /HeartBeat HTTP/1.1\r\nHost: x\r\nContent-Length: 40000000\r\n\r\n", 1},
        };
        for (const auto& [bytes, times] : requests) {
            for (int i = 0; i < times; ++i) {
                // Connects from the terminal's own address, which is how the refusals are matched
                // to its arrival row.
                auto client = testsupport::HttpClient::connectWithin(5s, port_, refused.ip());
                // In a lambda a failed ASSERT returns from the lambda only, so the thread still
                // ends and can be joined.
                ASSERT_TRUE(client);
                client->send(bytes);
                EXPECT_TRUE(client->readResponse());
            }
        }
    });
    const RunResult run = apply({refused.ip()}, "2");
    // Joined before the checks: the thread uses locals by reference, and destroying a std::thread
    // that is still joinable ends the whole process.
    sender.join();
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    // 3 + 1 = 4 requests, grouped by reason with each count in brackets; the 2 s is the verify
    // value passed above.
    const std::string note =
        "waited 2 s; 4 requests from this address refused: 501 unknown transfer coding (3), "
        "413 body too large (1)";
    EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
    const auto row = reportRows(folder_.read("report.csv")).at(refused.ip() + " arrival");
    EXPECT_EQ(row.first, "failed");
    EXPECT_NE(row.second.find(note), std::string::npos) << row.second;
}

}  // namespace
}  // namespace cli::test
