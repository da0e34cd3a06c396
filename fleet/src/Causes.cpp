#include "fleet/Causes.h"

#include <array>

namespace fleet {

namespace {

struct CauseEntry {
    Cause cause;
    std::string_view code;
    std::string_view chinese;
    std::string_view english;
};

// Texts for an installer at the site: what happened, then what to look at.
constexpr std::array kCauses{
    CauseEntry{Cause::Ok, "ok", "设置成功", "the terminal took the setting"},
    CauseEntry{Cause::Arrived, "arrived", "回调已到达", "the terminal's callback arrived"},
    CauseEntry{Cause::Refused, "refused", "终端拒绝了设置 - 检查终端密码是否正确、终端是否接受该地址",
               "the terminal refused the setting - check the terminal's password and that it accepts the value"},
    CauseEntry{Cause::Unconfirmed, "unconfirmed", "终端的回答没有说明设置是否生效 - 在终端上查看此设置，或重试",
               "the answer does not say whether the setting took - check the setting on the terminal, or retry"},
    CauseEntry{Cause::AnswerTooLong, "answer-too-long", "终端的回答过长，无法确认设置是否生效 - 在终端上查看此设置",
               "the terminal's answer is too long to be read - check the setting on the terminal"},
    CauseEntry{Cause::AnswerConflicting, "answer-conflicting",
               "终端的回答自相矛盾，无法确认设置是否生效 - 在终端上查看此设置",
               "the answer says both that the setting took and that it did not - check the setting on the terminal"},
    CauseEntry{Cause::AnswerUnreadable, "answer-unreadable",
               "终端的回答无法读取 - 检查终端型号和固件版本是否支持此设置",
               "the terminal's answer could not be read - check that the terminal's model and firmware support "
               "this setting"},
    CauseEntry{Cause::RequestFailed, "request-failed",
               "连接后请求中断或终端不支持此接口 - 检查终端型号和固件版本，然后重试",
               "the request broke off after connecting, or the terminal lacks this interface - check the "
               "terminal's model and firmware, then retry"},
    CauseEntry{Cause::InvalidValue, "invalid-value", "设置值无效，未发送 - 心跳间隔应为 1-3600 的整数",
               "the value is invalid and was not sent - the heartbeat interval is a whole number from 1 to 3600"},
    CauseEntry{Cause::InvalidAddress, "invalid-address", "地址无效，未发送 - 检查列表中的IP地址",
               "the address is invalid and nothing was sent - check the IP address in the list"},
    CauseEntry{Cause::HostNotFound, "host-not-found", "找不到该主机名 - 检查列表中的地址，或改用IP地址",
               "the host name was not found - check the address in the list, or use the IP address"},
    CauseEntry{Cause::ConnectTimeout, "connect-timeout", "连接超时 - 检查终端是否通电、网线和IP地址",
               "the connection timed out - check that the terminal is powered on, its cable and its IP address"},
    CauseEntry{Cause::ConnectRefused, "connect-refused",
               "终端拒绝连接 - 检查该IP地址是否属于终端、终端的配置服务（端口 8090）是否开启",
               "the connection was refused - check that the IP address is the terminal's and that its "
               "configuration service (port 8090) is on"},
    CauseEntry{Cause::NoRoute, "no-route", "网络不通 - 检查本机与终端是否在同一网段、网关和网线",
               "no route to the terminal - check that this computer and the terminal are on the same network, "
               "the gateway and the cables"},
    CauseEntry{Cause::ConnectFailed, "connect-failed", "连接失败 - 检查终端是否通电、网线和IP地址",
               "the connection failed - check that the terminal is powered on, its cable and its IP address"},
    CauseEntry{Cause::ReadTimeout, "read-timeout", "终端停止了回答 - 检查终端是否正常运行，稍后重试",
               "the terminal stopped answering - check that it runs normally, then retry"},
    CauseEntry{Cause::Deadline, "deadline", "终端未在规定时间内完成回答 - 检查网络是否拥堵、终端是否繁忙，稍后重试",
               "no complete answer within the terminal's time - check for a congested network or a busy "
               "terminal, then retry"},
    CauseEntry{Cause::LocalResources, "local-resources",
               "本机资源不足（文件句柄、内存或线程），不是终端的问题 - 关闭其他程序或减少同时发送的终端数后重试",
               "this computer ran out of resources (descriptors, memory or threads), not the terminal's fault - "
               "close other programs or send to fewer terminals at once, then retry"},
    CauseEntry{Cause::StoppedUnderWay, "stopped-under-way", "请求发出后运行被停止，终端可能已接受也可能没有 - 重试此终端",
               "stopped while the request was under way: the terminal may or may not have taken it - retry "
               "this terminal"},
    CauseEntry{Cause::NoCallback, "no-callback",
               "没有收到回调 - 检查心跳回调地址是否为本机地址、防火墙是否放行该端口",
               "no callback arrived - check that the heartbeat URL is this computer's address and that the "
               "firewall lets its port through"},
    CauseEntry{Cause::Failed, "failed", "失败 - 查看报告中的说明", "failed - see the report's message"},
    CauseEntry{Cause::NoConnection, "no-connection", "未发送：无法连接终端 - 先解决连接问题",
               "not sent: no connection to the terminal - solve the connection first"},
    CauseEntry{Cause::TerminalSilent, "terminal-silent", "未发送：终端停止了回答 - 检查终端是否正常运行",
               "not sent: the terminal stopped answering - check that it runs normally"},
    CauseEntry{Cause::TimeUp, "time-up", "未发送：该终端的时间已用完 - 稍后重试",
               "not sent: the terminal's time was up - retry later"},
    CauseEntry{Cause::Interrupted, "interrupted", "未发送：运行被停止 - 重试以发送其余设置",
               "not sent: interrupted - retry to send the rest"},
    CauseEntry{Cause::LocalDisk, "local-disk", "未发送：报告无法写入，不是终端的问题 - 检查磁盘空间，或换一个报告文件夹",
               "not sent: the report could not be written, not the terminal's fault - free disk space or use "
               "another folder"},
    CauseEntry{Cause::HeartbeatNotOk, "heartbeat-not-ok", "未核对：心跳设置没有成功 - 先解决心跳设置的问题",
               "not checked: the heartbeat setting was not ok - solve that first"},
    CauseEntry{Cause::CanaryFailed, "canary-failed", "未发送：先试的终端没有成功 - 先解决它的问题，再重试",
               "not sent: the terminal tried first was not ok - solve its problem first, then retry"},
    CauseEntry{Cause::Halted, "halted", "未发送：未成功的终端过多，运行已停止 - 先解决最多的失败原因，再重试",
               "not sent: too many terminals were not ok and the run halted - solve the leading cause first, "
               "then retry"},
    CauseEntry{Cause::NotSent, "not-sent", "未发送", "not sent"},
};

const CauseEntry& entryOf(Cause cause)
{
    for (const CauseEntry& entry : kCauses) {
        if (entry.cause == cause) return entry;
    }
    return entryOf(Cause::Failed);
}

}  // namespace

std::string_view causeCode(Cause cause)
{
    return entryOf(cause).code;
}

std::optional<Cause> causeFromCode(std::string_view code)
{
    for (const CauseEntry& entry : kCauses) {
        if (entry.code == code) return entry.cause;
    }
    return std::nullopt;
}

std::string causeText(Cause cause, Language language)
{
    const CauseEntry& entry = entryOf(cause);
    return std::string(language == Language::Chinese ? entry.chinese : entry.english);
}

std::string causeAdvice(Cause cause, Language language)
{
    const std::string text = causeText(cause, language);
    const std::size_t dash = text.find(" - ");
    return dash == std::string::npos ? text : text.substr(dash + 3);
}

std::string causeMessage(Cause cause, Language language, std::string_view detail)
{
    std::string message = causeText(cause, language);
    // The system's words often say what the cause says ("拒绝连接" behind
    // "终端拒绝连接"): said once is enough.
    const std::string_view what = std::string_view(message).substr(0, message.find(" - "));
    if (detail.empty() || what.find(detail) != std::string_view::npos) return message;
    if (language == Language::Chinese) return message + "（" + std::string(detail) + "）";
    return message + " (" + std::string(detail) + ")";
}

Cause causeOfFailure(const device::RequestOutcome& outcome)
{
    using device::ConnectProblem;
    switch (outcome.failureKind) {
    case device::FailureKind::None: return Cause::Failed;
    case device::FailureKind::ReadTimeout: return Cause::ReadTimeout;
    case device::FailureKind::Deadline: return Cause::Deadline;
    case device::FailureKind::Other: return Cause::RequestFailed;
    case device::FailureKind::UnreadableAnswer: return Cause::AnswerUnreadable;
    case device::FailureKind::LocalShortage: return Cause::LocalResources;
    case device::FailureKind::Connection: break;
    }
    switch (outcome.connectProblem) {
    case ConnectProblem::InvalidAddress: return Cause::InvalidAddress;
    case ConnectProblem::NameNotFound: return Cause::HostNotFound;
    case ConnectProblem::TimedOut: return Cause::ConnectTimeout;
    case ConnectProblem::Refused: return Cause::ConnectRefused;
    case ConnectProblem::Unreachable: return Cause::NoRoute;
    case ConnectProblem::LocalResources: return Cause::LocalResources;
    case ConnectProblem::None:
    case ConnectProblem::Other: break;
    }
    return Cause::ConnectFailed;
}

Cause causeOfVerdict(commands::Verdict verdict, commands::Doubt doubt)
{
    switch (verdict) {
    case commands::Verdict::Ok: return Cause::Ok;
    case commands::Verdict::Refused: return Cause::Refused;
    case commands::Verdict::Unconfirmed:
        if (doubt == commands::Doubt::ConflictingSuccess) return Cause::AnswerConflicting;
        if (doubt == commands::Doubt::AnswerTooLong) return Cause::AnswerTooLong;
        return Cause::Unconfirmed;
    case commands::Verdict::Failed: break;
    }
    return Cause::Failed;
}

std::optional<Cause> skipCauseAfter(device::FailureKind kind)
{
    switch (kind) {
    case device::FailureKind::Connection: return Cause::NoConnection;
    case device::FailureKind::ReadTimeout: return Cause::TerminalSilent;
    case device::FailureKind::Deadline: return Cause::TimeUp;
    case device::FailureKind::None:
    case device::FailureKind::Other:
    case device::FailureKind::UnreadableAnswer:
    case device::FailureKind::LocalShortage: break;
    }
    return std::nullopt;
}

std::string failureDetail(const device::RequestOutcome& outcome)
{
    // A local shortage's detail would repeat the window's long advice.
    if (outcome.failureKind == device::FailureKind::LocalShortage) return {};
    return outcome.detail;
}

std::string secondsText(std::chrono::seconds seconds, Language language)
{
    return std::to_string(seconds.count()) + (language == Language::Chinese ? " 秒" : " s");
}

}  // namespace fleet
