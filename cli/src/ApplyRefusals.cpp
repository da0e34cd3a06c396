#include "ApplyRefusals.h"

#include "CommandHelp.h"
#include "Console.h"
#include "Progress.h"

#include "fleet/Report.h"

#include "text/AppendingFile.h"

namespace cli {

namespace {

std::string lineOf(const std::string& file, std::size_t line, text::Language language)
{
    return said(language, file + ", line " + std::to_string(line), file + "，第 " + std::to_string(line) + " 行");
}

// "192.168.1.21 (Lobby) (site.csv, line 3)"
std::string terminalText(const fleet::RunRefusal& refusal, const ApplyFiles& files, text::Language language)
{
    return terminalLabel(refusal.terminal) + " (" + lineOf(files.terminals, refusal.terminal.line, language) + ")";
}

std::string passwordText(const fleet::RunRefusal& refusal, text::Language language)
{
    return refusal.password == fleet::PasswordKind::New ? said(language, "new password", "新密码")
                                                        : said(language, "password", "密码");
}

}  // namespace

std::string applyRefusalText(const fleet::RunRefusal& refusal, const ApplyFiles& files, text::Language language)
{
    using Reason = fleet::RefusalReason;
    const auto say = [language](const std::string& english, const std::string& chinese) {
        return said(language, english, chinese);
    };
    switch (refusal.reason) {
    case Reason::EmptyList:
        return say(files.terminals + " lists no terminal: nothing to send",
                   files.terminals + " 中没有终端，没有可发送的 - 检查列表文件");
    // The file's reading refuses these already; a list from elsewhere may hold them.
    case Reason::InvalidAddress:
        return lineOf(files.terminals, refusal.terminal.line, language) + say(": ", "：") + refusal.detail;
    case Reason::DuplicateAddress:
        return lineOf(files.terminals, refusal.terminal.line, language) + say(": ", "：") +
               say(printableLine(refusal.terminal.ip) + " is listed twice",
                   printableLine(refusal.terminal.ip) + " 在列表中出现了两次 - 只保留一行");
    case Reason::NothingChosen:
        return say("nothing to send: " + files.config + " has no URL for any setting asked for",
                   "没有可发送的：" + files.config + " 中没有所选设置的地址 - 在主窗口填写并保存地址");
    case Reason::AnotherSite:
        return say("none of the terminals of " + files.retryReport + " is in " + files.terminals +
                       ": the report is of another site",
                   files.retryReport + " 中的终端都不在 " + files.terminals + " 中：这是另一个工地的报告 - 检查文件是否选对");
    case Reason::PasswordUnopened:
        return say(files.config + ": the stored " + passwordText(refusal, language) +
                       " cannot be opened (it was saved by another user or on another computer), and " +
                       terminalText(refusal, files, language) + " needs it",
                   files.config + "：保存的" + passwordText(refusal, language) +
                       "无法打开（由其他用户或在其他电脑上保存），而 " + terminalText(refusal, files, language) +
                       " 需要它 - 在列表的 password 列填写密码，或用 --pass-stdin 输入");
    case Reason::PasswordEmptyInSettings:
        return say("the " + passwordText(refusal, language) + " for " + terminalText(refusal, files, language) +
                       " is empty in " + files.config + "; --allow-empty sends it empty",
                   terminalText(refusal, files, language) + " 的" + passwordText(refusal, language) + "在 " +
                       files.config + " 中为空 - 填写后保存；--allow-empty 则照空发送");
    case Reason::PasswordEmptyInList:
        return say("the password for " + terminalText(refusal, files, language) + " is empty; --allow-empty sends it",
                   terminalText(refusal, files, language) + " 的密码为空 - 在列表中填写；--allow-empty 则照空发送");
    case Reason::ArrivalNeedsSetting:
        return say("--verify needs the heartbeat setting among --settings",
                   "--verify 需要 --settings 中包含 heartbeat 设置");
    case Reason::ArrivalUrlNotHttp:
        return say("--verify: the heartbeat URL \"" + printableLine(refusal.subject) +
                       "\" is not an http:// URL this computer can listen on",
                   "--verify：心跳回调地址“" + printableLine(refusal.subject) +
                       "”不是本机可以接收的 http:// 地址 - 检查 config.ini 中的心跳地址");
    case Reason::ArrivalHostNotIp:
        return say("--verify: the heartbeat URL's host " + printableLine(refusal.subject) + " is not an IP address",
                   "--verify：心跳回调地址的主机 " + printableLine(refusal.subject) + " 不是 IP 地址 - 改用本机的 IP 地址");
    case Reason::ArrivalHostNotLocal:
        return say("--verify: " + printableLine(refusal.detail) + ", so its callbacks cannot be checked here",
                   "--verify：" + printableLine(refusal.detail) + "，因此无法在本机核对回调 - 把心跳地址改为本机的 IP 地址");
    case Reason::ArrivalCannotListen:
        return "--verify" + say(": ", "：") + printableLine(refusal.detail);
    case Reason::ReportExists:
        return say("the report " + refusal.subject + " exists already; use --force to overwrite it",
                   "报告 " + refusal.subject + " 已存在 - 换一个文件名，或用 --force 覆盖");
    case Reason::ReportUnwritable:
        return say("cannot write the report " + fleet::partialReportName(refusal.subject) + " (" +
                       writeErrorText(refusal.error, language) + "); nothing was sent",
                   "无法写入报告 " + fleet::partialReportName(refusal.subject) + "（" +
                       writeErrorText(refusal.error, language) + "），什么也没有发送 - 检查磁盘空间，或换一个报告文件夹");
    }
    return {};
}

std::string writeErrorText(const std::error_code& error, text::Language language)
{
    if (text::isNoSpace(error)) return said(language, "the disk is full", "磁盘已满");
    return error ? printableLine(error.message()) : said(language, "the file could not be written", "文件无法写入");
}

}  // namespace cli
