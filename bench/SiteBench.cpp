// site_bench: the batch window (CallbackSetupSite's SiteWindow) over 4,096
// loopback terminals from 127.2.0.1 on, port 8090, 410 of them switched off,
// at the window's defaults (32 at once, the seven URL settings), next to
// callbacksetup-cli apply on the same list and config.ini. Figures:
//
//   event loop lateness   a 10 ms timer in the window's process during the
//                         run, 99th percentile at most 50 ms
//   window peak memory    at most 80 MiB
//   window run time       Start pressed until the run has finished, at most
//                         1.1 x the apply run
//
// The window runs in a child process (this program with --window), so that
// its peak memory is its own and the stand-in terminals are not in it. The
// window is offscreen unless QT_QPA_PLATFORM says otherwise (say xcb under Xvfb).
//
// Each figure is over a few rounds of both: the worst lateness and memory,
// the median run times.
//
//   site_bench [--rounds N]   (3 unless told)

#include "BenchSupport.h"

#include "RunPanel.h"
#include "SiteDialogs.h"
#include "SiteWindow.h"
#include "TerminalListModel.h"
#include "TerminalListPanel.h"

#include "fleet/ThreadHeaps.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTerminals = 4096;
constexpr int kProbeMs = 10;
constexpr double kLatenessGoalMs = 50;
constexpr double kMemoryGoalMiB = 80;
constexpr double kTimeRatioGoal = 1.1;
constexpr int kExposeLimitMs = 5000;
constexpr int kSettleMs = 500;
constexpr int kAfterRunMs = 300;
constexpr int kWindowLimitMs = 300'000;  // a run that hangs ends the window here
const std::string kUrlBase = "http://192.0.2.10:8888/";
const std::string kPassword = "bench-pass";
const std::string kReply =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"success\":true}";

std::string terminalIp(int i)
{
    const int host = 1 + i;  // 127.2.0.1 to 127.2.16.0
    return "127.2." + std::to_string(host / 256) + "." + std::to_string(host % 256);
}

bool switchedOff(int i)
{
    return i % 10 == 5;
}

// ---- the window's process ----

// The only box the run needs is the import's file picker; anything else is
// printed and refused, so that nothing waits for a person.
class BenchDialogs : public SiteDialogs {
public:
    explicit BenchDialogs(QString list) : list_(std::move(list)) {}
    int shown = 0;

    void inform(QWidget*, const QString& text) override { print(text); }
    void warn(QWidget*, const QString& text) override { print(text); }
    Choice ask(QWidget*, const QString& text, bool) override
    {
        // Quitting closes the window, which asks about the list the import
        // left unsaved: that one is expected, and answered 否.
        if (text == QStringLiteral("列表已修改，是否保存？")) return Choice::No;
        print(text);
        return Choice::No;
    }
    int choose(QWidget*, const QString& text, const QStringList&) override
    {
        print(text);
        return 0;
    }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return list_; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

private:
    void print(const QString& text)
    {
        ++shown;
        std::fprintf(stderr, "box: %s\n", text.toStdString().c_str());
    }
    const QString list_;
};

// Processor time of the calling thread.
double threadSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Imports the list, presses Start and writes "p99-ms max-ms ticks seconds busy-seconds"
// into `figures` once the run has finished.
int runWindow(int argc, char** argv, const std::string& list, const std::string& config, const std::string& reports,
              const std::string& figures)
{
    QApplication application(argc, argv);
    BenchDialogs dialogs(QString::fromStdString(list));
    SiteWindow window(config, settings::makePlatformProtector(), &dialogs, QString::fromStdString(reports));
    window.show();
    QElapsedTimer shown;
    shown.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && shown.elapsed() < kExposeLimitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    window.findChild<QPushButton*>("importButton")->click();
    if (window.listPanel()->model()->rowCount() != kTerminals) {
        std::fprintf(stderr, "the list has %d rows\n", window.listPanel()->model()->rowCount());
        return 1;
    }

    // Each tick's lateness is how much later than 10 ms after the one before it came.
    QElapsedTimer clock;
    std::vector<double> lateness;
    qint64 lastTick = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) lateness.push_back(std::max(0.0, (now - lastTick) / 1e6 - kProbeMs));
        lastTick = now;
    });

    double runSeconds = -1, busyAtStart = 0, busySeconds = 0;
    QObject::connect(window.runPanel(), &RunPanel::runningChanged, [&](bool running) {
        if (running) return;
        runSeconds = clock.nsecsElapsed() / 1e9;
        // The probe goes on a little: the repaint and the run's clean-up
        // come after this.
        QTimer::singleShot(kAfterRunMs, [&] {
            busySeconds = threadSeconds() - busyAtStart;
            probe.stop();
            QApplication::quit();
        });
    });
    // As a person would, Start is pressed on a window that has been drawn.
    QTimer::singleShot(kSettleMs, [&] {
        clock.start();
        busyAtStart = threadSeconds();
        probe.start();
        window.findChild<QPushButton*>("startButton")->click();
    });
    QTimer::singleShot(kWindowLimitMs, [] { QApplication::exit(1); });
    if (QApplication::exec() != 0 || runSeconds < 0 || dialogs.shown > 0) return 1;

    std::ofstream out(figures);
    out << percentile(lateness, 0.99) << ' ' << percentile(lateness, 1.0) << ' ' << lateness.size() << ' '
        << runSeconds << ' ' << busySeconds << '\n';
    return out ? 0 : 1;
}

// ---- the bench ----

std::string onlyFile(const std::filesystem::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) return entry.path().string();
    return {};
}

struct Round {
    bench::ChildRun apply, window;
    int applyOk = 0, windowOk = 0;
    double p99 = -1, latest = -1, windowSeconds = -1, busy = -1;
    std::size_t ticks = 0;
};

// apply, then the window, on the same list and config.ini (as `configAsWritten`
// is: the window keeps its list file there, and would open it again).
Round runRound(const std::filesystem::path& folder, const std::string& list, const std::string& configAsWritten)
{
    Round round;
    const std::string config = (folder / "config.ini").string();
    std::filesystem::copy_file(configAsWritten, config, std::filesystem::copy_options::overwrite_existing);
    const std::string cliReport = (folder / "cli-report.csv").string();
    std::filesystem::remove(cliReport);  // apply does not replace a report
    bench::waitForTimeWaitToClear();
    round.apply = bench::runQuietly(
        {CALLBACKSETUP_CLI_PATH, "apply", "--terminals", list, "--config", config, "--report", cliReport});
    round.applyOk = bench::countReportRows(cliReport).ok;

    const auto reports = folder / "reports";
    std::filesystem::remove_all(reports);
    const std::string figures = (folder / "window-figures.txt").string();
    bench::waitForTimeWaitToClear();
    round.window = bench::runQuietly({std::filesystem::read_symlink("/proc/self/exe").string(), "--window", list,
                                      config, reports.string(), figures});
    round.windowOk = bench::countReportRows(onlyFile(reports)).ok;
    std::ifstream(figures) >> round.p99 >> round.latest >> round.ticks >> round.windowSeconds >> round.busy;
    std::filesystem::remove(figures);
    return round;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runBench(int roundCount)
{
    bench::raiseDescriptorLimit();
    const bench::BenchFolder made = bench::makeBenchFolder("site-bench", "config-as-written.ini", kUrlBase, kPassword);
    if (made.config.empty()) return 1;
    const std::filesystem::path& folder = made.folder;
    const std::string& config = made.config;

    bench::StandInTerminals terminals(kReply, 2);
    std::vector<std::string> offIps;
    std::string csv = "ip,name\n";
    for (int i = 0; i < kTerminals; ++i) {
        const std::string ip = terminalIp(i);
        csv += ip + ",terminal " + std::to_string(i + 1) + "\n";
        if (switchedOff(i))
            offIps.push_back(ip);
        else if (!terminals.listen(ip))
            return 1;
    }
    const std::vector<bench::BlackHole> holes = bench::switchOff(offIps);
    if (holes.size() != offIps.size()) return 1;
    const std::string list = (folder / "terminals.csv").string();
    std::ofstream(list) << csv;
    terminals.start();
    std::printf("%d terminals from %s on port 8090, %zu switched off; seven settings each, 32 at once\n", kTerminals,
                terminalIp(0).c_str(), holes.size());

    // Both run times swing with the order the dead terminals meet the lanes
    // and with the machine's load: the medians of a few rounds are compared.
    std::vector<Round> rounds;
    for (int i = 1; i <= roundCount; ++i) {
        const Round r = runRound(folder, list, config);
        std::printf("round %d: apply %s (exit %d, %d rows ok); window %s (exit %d, %d rows ok), lateness p99 %.1f ms, "
                    "latest %.1f ms of %zu ticks, peak %s, window thread busy %s\n",
                    i, bench::seconds(r.apply.seconds).c_str(), r.apply.code, r.applyOk,
                    bench::seconds(r.windowSeconds).c_str(), r.window.code, r.windowOk, r.p99, r.latest, r.ticks,
                    bench::mebibytes(r.window.peakMiB).c_str(), bench::seconds(r.busy).c_str());
        rounds.push_back(r);
    }

    const int expectedOk = (kTerminals - static_cast<int>(holes.size())) * 7;
    bool allRan = true;
    int fewestOk = expectedOk;
    double p99 = 0, peak = 0;
    std::vector<double> applySeconds, windowSeconds;
    for (const Round& r : rounds) {
        allRan = allRan && r.window.code == 0 && r.windowSeconds >= 0;
        fewestOk = std::min({fewestOk, r.applyOk, r.windowOk});
        p99 = std::max(p99, r.p99);
        peak = std::max(peak, r.window.peakMiB);
        applySeconds.push_back(r.apply.seconds);
        windowSeconds.push_back(r.windowSeconds);
    }
    bench::printFigure("rows ok (each run):", std::to_string(fewestOk), std::to_string(expectedOk),
                       fewestOk == expectedOk);
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f ms", p99);
    bench::printFigure("loop lateness p99:", figure, "<= 50 ms", allRan && p99 <= kLatenessGoalMs);
    bench::printFigure("window peak memory:", bench::mebibytes(peak), "<= " + bench::mebibytes(kMemoryGoalMiB),
                       allRan && peak <= kMemoryGoalMiB);
    const double applyMedian = median(applySeconds);
    const double windowMedian = median(windowSeconds);
    std::printf("%-26s %s\n", "apply run time (median):", bench::seconds(applyMedian).c_str());
    bench::printFigure("window run time (median):", bench::seconds(windowMedian),
                       "<= " + bench::seconds(kTimeRatioGoal * applyMedian),
                       allRan && windowMedian <= kTimeRatioGoal * applyMedian);

    std::filesystem::remove_all(folder);
    return allRan ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--window") {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        fleet::keepThreadHeapsFew();  // as the program's main does
        return runWindow(argc, argv, argv[2], argv[3], argv[4], argv[5]);
    }
    int rounds = 3;
    if (argc == 3 && std::string(argv[1]) == "--rounds") rounds = std::atoi(argv[2]);
    if ((argc != 1 && argc != 3) || rounds < 1) {
        std::fprintf(stderr, "usage: site_bench [--rounds N]   (3 unless told)\n");
        return 2;
    }
    return runBench(rounds);
}
