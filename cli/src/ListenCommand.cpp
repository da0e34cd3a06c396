// callbacksetup-cli listen: a callback receiver that shows, per terminal,
// what arrived.

#include "CommandHelp.h"
#include "Subcommands.h"

#include "fleet/TerminalList.h"

#include "listener/BodySaver.h"
#include "listener/CallbackLine.h"
#include "listener/CallbackRecorder.h"
#include "listener/CallbackReport.h"
#include "listener/CallbackServer.h"
#include "listener/CallbackTable.h"
#include "listener/CallWaiter.h"
#include "listener/RequestHandling.h"
#include "text/ConsoleText.h"

#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

namespace cli {

namespace {

struct ListenOptions {
    int port = 8888;
    std::string bind = "0.0.0.0";
    std::string expect;
    int within = 0;  // 0: until Ctrl+C
    std::string report;
    bool force = false;
    std::string saveBodies;
    std::string answer = R"({"success":true})";
    int memory = 256;  // MiB for the bodies in flight together
};

// Standard output while listening: the callback lines, and on a console one
// status line under them that keeps being redrawn. Called from the
// receiver's threads and the waiting thread, so everything is locked.
class ListenConsole {
public:
    ListenConsole(Environment& environment, std::size_t expected)
        : environment_(environment), expected_(expected) {}

    void callback(const std::string& line, const listener::CallbackTable::Arrival& arrival) {
        const std::lock_guard lock(mutex_);
        arrived_ = std::max(arrived_, arrival.arrived);
        clearStatus();
        environment_.out << line << '\n';
        if (expected_ > 0 && arrival.firstFromExpected && !environment_.outIsTerminal)
            environment_.out << arrivedText() << '\n';
        drawStatus();
        environment_.out.flush();
    }

    void refusal(const std::string& line) {
        const std::lock_guard lock(mutex_);
        clearStatus();
        environment_.out << line << '\n';
        drawStatus();
        environment_.out.flush();
    }

    void warning(const std::string& text) {
        const std::lock_guard lock(mutex_);
        clearStatus();
        environment_.err << said(environment_.language, "warning: ", "警告：") << text << std::endl;
        drawStatus();
        environment_.out.flush();
    }

    void setTimeLeft(std::optional<std::chrono::seconds> left) {
        const std::lock_guard lock(mutex_);
        if (left == timeLeft_) return;
        timeLeft_ = left;
        drawStatus();
        environment_.out.flush();
    }

    // Runs `work` with the output held: no callback line comes in between.
    template <typename Work>
    void holdingOutput(Work work) {
        const std::lock_guard lock(mutex_);
        work();
        drawStatus();
        environment_.out.flush();
    }

    // Leaves the status line as the last word of the run.
    void finish() {
        const std::lock_guard lock(mutex_);
        if (statusWidth_ > 0) environment_.out << '\n';
        statusWidth_ = 0;
        finished_ = true;
        environment_.out.flush();
    }

private:
    void clearStatus() {
        if (statusWidth_ == 0) return;
        environment_.out << '\r' << std::string(statusWidth_, ' ') << '\r';
        statusWidth_ = 0;
    }

    // "arrived 3 of 10"
    std::string arrivedText() const {
        const std::string arrived = std::to_string(arrived_), expected = std::to_string(expected_);
        return said(environment_.language, "arrived " + arrived + " of " + expected,
                    "已到达 " + arrived + " / " + expected + " 台");
    }

    void drawStatus() {
        if (!environment_.outIsTerminal || expected_ == 0 || finished_) return;
        const bool chinese = environment_.language == text::Language::Chinese;
        std::string status = arrivedText();
        if (timeLeft_)
            status += chinese ? "，还剩 " + std::to_string(timeLeft_->count()) + " 秒"
                              : ", " + std::to_string(timeLeft_->count()) + " s left";
        std::string padded = status;
        if (statusWidth_ > padded.size()) padded.append(statusWidth_ - padded.size(), ' ');
        environment_.out << '\r' << padded;
        statusWidth_ = status.size();
    }

    Environment& environment_;
    const std::size_t expected_;
    std::size_t arrived_ = 0;
    std::optional<std::chrono::seconds> timeLeft_;
    std::size_t statusWidth_ = 0;
    bool finished_ = false;
    std::mutex mutex_;
};

class ListenRun {
public:
    ListenRun(const ListenOptions& options, Environment& environment)
        : options_(options), environment_(environment) {}

    int run() {
        if (const int code = readExpected(); code != kExitOk) return code;
        if (const int code = openReport(); code != kExitOk) return code;
        if (const int code = prepareBodies(); code != kExitOk) return code;
        return listen();
    }

private:
    int readExpected() {
        if (options_.expect.empty()) return kExitOk;
        const fleet::TerminalList list = fleet::readTerminalFile(options_.expect);
        if (list.error) {
            return usageError(environment_, inputErrorText(options_.expect, *list.error, environment_.language));
        }
        for (const fleet::DuplicateTerminal& duplicate : list.duplicates) {
            const std::string ip = text::escapeText(duplicate.ip, 60), first = std::to_string(duplicate.firstLine),
                              again = std::to_string(duplicate.line);
            environment_.err << said(environment_.language,
                                     "warning: " + ip + " is a duplicate in " + options_.expect + " (lines " + first +
                                         " and " + again + "); it is expected once",
                                     "警告：" + ip + " 在 " + options_.expect + " 中重复（第 " + first + " 行和第 " +
                                         again + " 行），只算一台")
                             << "\n";
        }
        for (const fleet::Terminal& terminal : list.terminals) expected_.push_back({terminal.ip, terminal.name});
        return kExitOk;
    }

    // Made now, so that a report we may not write or must not replace stops
    // the run before it listens.
    int openReport() {
        if (options_.report.empty()) return kExitOk;
        if (text::pathExists(text::pathFromUtf8(options_.report)) && !options_.force) {
            return usageError(environment_, said(environment_.language,
                                                 "the report " + options_.report +
                                                     " exists already; use --force to overwrite it",
                                                 "报告 " + options_.report + " 已存在 - 换一个文件名，或用 --force 覆盖"));
        }
        if (!text::replaceFileAtomically(text::pathFromUtf8(options_.report), listener::formatCallbackReport({}))) {
            return usageError(environment_, said(environment_.language, "cannot write the report " + options_.report,
                                                 "无法写入报告 " + options_.report + " - 检查文件夹是否存在、磁盘空间"));
        }
        return kExitOk;
    }

    int prepareBodies() {
        if (options_.saveBodies.empty()) return kExitOk;
        saver_ = std::make_unique<listener::BodySaver>(text::pathFromUtf8(options_.saveBodies));
        const listener::SaveOutcome prepared = saver_->prepare();
        if (prepared.failed) return usageError(environment_, "--save-bodies: " + prepared.errorText);
        return kExitOk;
    }

    int listen() {
        listener::CallbackTable table(expected_);
        ListenConsole console(environment_, table.expectedCount());
        listener::CallWaiter waiter;
        listener::CallbackRecorder recorder(
            table, saver_.get(),
            [&](const std::string& line, const listener::CallbackTable::Arrival& arrival) {
                console.callback(line, arrival);
                if (arrival.firstFromExpected) waiter.notify();
            },
            [&](const std::string& text) { console.warning(text); },
            [&](const std::string& line) { console.refusal(line); });

        listener::ServerSettings settings;
        settings.bindAddress = options_.bind;
        settings.port = static_cast<std::uint16_t>(options_.port);
        settings.answer = options_.answer;
        settings.bodyMemory = static_cast<std::uint64_t>(options_.memory) * 1024 * 1024;
        listener::CallbackServer server(
            settings, [&](listener::Callback&& callback) { recorder.record(std::move(callback)); },
            [&](const listener::Refusal& refusal) { recorder.refuse(refusal); });
        // The first line says where we listen, even when a callback is
        // waiting the moment the port opens.
        listener::StartOutcome started;
        console.holdingOutput([&] {
            started = server.start();
            if (started.failed) return;
            const bool v6 = options_.bind.find(':') != std::string::npos;
            const std::string where = "http://" + (v6 ? "[" + options_.bind + "]" : options_.bind) + ":" +
                                      std::to_string(server.port()) + "/";
            const std::string expected = std::to_string(table.expectedCount()), within = std::to_string(options_.within);
            environment_.out << say("Listening on " + where, "在 " + where + " 接收回调");
            if (table.expectedCount() > 0)
                environment_.out << say(", expecting " + expected + " terminals", "，预期 " + expected + " 台终端");
            if (options_.within > 0) environment_.out << say(", for at most " + within + " s", "，最多 " + within + " 秒");
            environment_.out << say(" (Ctrl+C ends)", "（按 Ctrl+C 结束）") << "\n";
        });
        if (started.failed) return usageError(environment_, started.errorText);

        // Without a time limit it serves until Ctrl+C, whoever called; a
        // time limit without a list just listens that long.
        listener::ServeLimits limits;
        if (options_.within > 0) limits.within = std::chrono::seconds(options_.within);
        limits.endWhenAllCalled = options_.within > 0 && table.expectedCount() > 0;
        limits.interrupted = &environment_.interrupted;
        limits.timeLeft = [&](std::chrono::seconds left) { console.setTimeLeft(left); };
        std::vector<std::string> awaited;
        for (const listener::SenderRecord& terminal : table.missing()) awaited.push_back(terminal.ip);
        waiter.serve(table, std::move(awaited), limits);
        server.stop();
        console.finish();
        return finish(table, recorder.refusals());
    }

    int finish(const listener::CallbackTable& table, const listener::RefusalLog& refusals) {
        int code = kExitOk;
        const listener::RefusalLog::Totals refused = refusals.totals();
        if (refused.refused > 0) {
            const std::string requests = std::to_string(refused.refused), senders = std::to_string(refused.senders),
                              notShown = std::to_string(refused.notShown);
            environment_.out << say("refused " + requests + (refused.refused == 1 ? " request" : " requests") +
                                        " from " + senders + (refused.senders == 1 ? " sender" : " senders"),
                                    "拒绝了来自 " + senders + " 个发送方的 " + requests + " 个请求");
            if (refused.notShown > 0)
                environment_.out << say(", " + notShown + " of them not shown above", "，其中 " + notShown + " 个未在上面显示");
            environment_.out << '\n';
        }
        const std::vector<listener::SenderRecord> missing = table.missing();
        if (table.expectedCount() > 0) {
            const std::string called = std::to_string(table.expectedCount() - missing.size()),
                              expected = std::to_string(table.expectedCount());
            environment_.out << say(called + " of " + expected + " expected terminals called",
                                    "预期的 " + expected + " 台终端中有 " + called + " 台发来了回调")
                             << "\n";
            if (!missing.empty()) {
                environment_.out << say("missing:", "没有回调的终端 - 检查它们的心跳地址和网络：") << "\n";
                for (const listener::SenderRecord& terminal : missing) {
                    environment_.out << "  " << text::escapeText(terminal.ip, 60);
                    if (!terminal.name.empty()) environment_.out << "  " << text::escapeText(terminal.name, 60);
                    environment_.out << '\n';
                }
            }
            // A time limit makes the run a check: it fails when anyone is missing.
            if (options_.within > 0 && !missing.empty()) code = kExitFailed;
        }
        if (!options_.report.empty()) {
            if (!text::replaceFileAtomically(text::pathFromUtf8(options_.report),
                                             listener::formatCallbackReport(listener::reportRows(table, refusals)))) {
                environment_.err << said(environment_.language, "error: cannot write the report ",
                                         "错误：无法写入报告 ")
                                 << options_.report << std::endl;
                return kExitFailed;
            }
            environment_.out << said(environment_.language, "Report: ", "报告：") << options_.report << '\n';
        }
        environment_.out.flush();
        return code;
    }

    std::string say(std::string_view english, std::string_view chinese) const {
        return said(environment_.language, english, chinese);
    }

    const ListenOptions& options_;
    Environment& environment_;
    std::vector<listener::ExpectedTerminal> expected_;
    std::unique_ptr<listener::BodySaver> saver_;
};

// What is answered and what is refused, with the receiver's own limits.
std::string listenDescription(text::Language language) {
    const listener::ServerSettings limits;
    const std::string seconds =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.bodyGrace).count());
    if (language == text::Language::Chinese)
        return "接收回调，并按终端显示收到了什么。\n"
               "每个能完整读取的请求都是一个回调，用 --answer 的内容回答 200。\n"
               "以下请求被拒绝，并显示一行（每个发送方每秒最多一行，其余计数），\n"
               "计入报告的 refused 列：\n"
               "  标头超过 " + listener::sizeText(limits.headerLimit) + "（431），\n"
               "  内容超过 " + listener::sizeText(limits.bodyLimit) + "（413），\n"
               "  格式错误的请求（400），\n"
               "  " + seconds + " 秒后内容仍慢于每秒 " + listener::sizeText(limits.minBodyRate) + "（408），\n"
               "  chunked 以外的传输编码（501），\n"
               "  内容放不进 --memory，或同时超过 " + std::to_string(limits.maxConnections) + " 个连接（503）。";
    return "Receive callbacks and show, per terminal, what arrived.\n"
           "Every request that can be read whole is a callback, answered 200 with --answer.\n"
           "Refused, with a line (at most one per sender per second; the rest counted)\n"
           "and counted in the report's refused column:\n"
           "  a header over " + listener::sizeText(limits.headerLimit) + " (431),\n"
           "  a body over " + listener::sizeText(limits.bodyLimit) + " (413),\n"
           "  a malformed request (400),\n"
           "  a body slower than " + listener::sizeText(limits.minBodyRate) + "/s once " +
           seconds +
           " s have passed (408),\n"
           "  a transfer coding other than chunked (501),\n"
           "  a body that does not fit in --memory, or a connection beyond " +
           std::to_string(limits.maxConnections) + " at once (503).";
}

}  // namespace

Subcommand addListenCommand(CLI::App& app, Environment& environment) {
    auto options = std::make_shared<ListenOptions>();
    const text::Language language = environment.language;
    CLI::App* listen = app.add_subcommand("listen", listenDescription(language));
    listen->add_option("--port", options->port, said(language, "Port to listen on", "接收回调的端口"))
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    listen->add_option("--bind", options->bind, said(language, "Address to listen on: an IPv4 or IPv6 address of this computer", "接收回调的地址：本机的 IPv4 或 IPv6 地址"))
        ->capture_default_str();
    listen->add_option("--expect", options->expect,
                       said(language, "CSV list of the terminals expected to call (the apply format: ip, name)", "应当回调的终端的 CSV 列表（与 apply 相同：ip、name）"));
    listen->add_option("--within", options->within,
                       said(language, "End once every expected terminal called, or after this many seconds; exit code 1 "
                       "when any is missing", "每台应回调的终端都回调后结束，或这么多秒后结束；有终端没有回调时退出码为 1"))
        ->check(CLI::Range(1, 7 * 24 * 3600));
    listen->add_option("--report", options->report, said(language, "CSV report: one row per sender and expected terminal", "CSV 报告：每个发送方和每台应回调的终端一行"));
    listen->add_flag("--force", options->force, said(language, "Overwrite an existing report file", "覆盖已有的报告文件"));
    listen->add_option("--save-bodies", options->saveBodies,
                       said(language, "Folder to save each body in, named by time, sender and a counter", "保存每个回调内容的文件夹，文件以时间、发送方和序号命名"));
    listen->add_option("--answer", options->answer, said(language, "Text to answer every callback with (application/json)", "回答每个回调的文本（application/json）"))
        ->capture_default_str();
    listen->add_option("--memory", options->memory,
                       said(language, "MiB that the bodies being received may take together, counted as their bytes come; "
                       "a quarter is kept for bodies up to 64 KiB; a request whose body does not fit is "
                       "answered 503", "正在接收的回调内容合计最多占用的 MiB，按到达的字节计算；其中四分之一留给 64 KiB 以下的内容；放不下的请求回答 503"))
        ->check(CLI::Range(1, 64 * 1024))
        ->capture_default_str();
    describeCommand(listen,
                    {"callbacksetup-cli listen --port 8888",
                     "callbacksetup-cli listen --port 8888 --expect terminals.csv --within 120 --report arrivals.csv"},
                    {{kExitOk, said(language, "stopped by Ctrl+C, or every expected terminal called", "按 Ctrl+C 停止，或每台应回调的终端都已回调")},
                     {kExitFailed, said(language, "an expected terminal did not call within --within, or the report failed", "有应回调的终端在 --within 内没有回调，或报告写入失败")},
                     {kExitUsage, said(language, "bad input, or the port cannot be opened", "输入有误，或无法打开端口")}}, language);
    return {listen, [options, &environment] { return ListenRun(*options, environment).run(); }};
}

}  // namespace cli
