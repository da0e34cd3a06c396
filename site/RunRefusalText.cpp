#include "RunRefusalText.h"

#include "NamedControls.h"

#include "text/ConsoleText.h"

namespace {

QString shown(const std::string& text)
{
    return fromUtf8(text::escapeText(text, 100));
}

// "列表第 3 行的终端 192.168.1.20 (一号门)"
QString terminalText(const fleet::RunRefusal& refusal)
{
    QString text = shown(refusal.terminal.ip);
    if (!refusal.terminal.name.empty()) text += QStringLiteral(" (%1)").arg(shown(refusal.terminal.name));
    if (!refusal.row) return QStringLiteral("终端 ") + text;
    return QStringLiteral("列表第 %1 行的终端 %2").arg(*refusal.row + 1).arg(text);
}

QString passwordText(const fleet::RunRefusal& refusal)
{
    return refusal.password == fleet::PasswordKind::New ? QStringLiteral("新密码") : QStringLiteral("密码");
}

}  // namespace

QString runRefusalText(const fleet::RunRefusal& refusal)
{
    using Reason = fleet::RefusalReason;
    switch (refusal.reason) {
    case Reason::EmptyList:
        return QStringLiteral("列表中没有终端，请先导入、粘贴或添加地址。");
    case Reason::InvalidAddress:
        return QStringLiteral("列表中有无效或重复的地址（已标红）：第 %1 行的 %2 不是有效的地址，请先改正。")
            .arg(refusal.row.value_or(0) + 1)
            .arg(shown(refusal.terminal.ip));
    case Reason::DuplicateAddress:
        return QStringLiteral("列表中有无效或重复的地址（已标红）：第 %1 行的 %2 与第 %3 行重复，请删除其中一行。")
            .arg(refusal.row.value_or(0) + 1)
            .arg(shown(refusal.terminal.ip))
            .arg(refusal.firstRow.value_or(0) + 1);
    case Reason::NothingChosen:
        return QStringLiteral("没有勾选要发送的设置。请勾选至少一项已填写地址的设置。");
    case Reason::AnotherSite:
        return QStringLiteral("上次报告中的终端都不在列表中。请确认所选报告属于这个现场的列表。");
    case Reason::PasswordUnopened:
        return QStringLiteral("配置中保存的%1无法打开（由其他用户或在其他计算机上保存），%2需要它。请重新输入%1。")
            .arg(passwordText(refusal), terminalText(refusal));
    case Reason::PasswordEmptyInSettings:
        return refusal.password == fleet::PasswordKind::New
                   ? QStringLiteral("%1需要新密码，但新密码为空。请填写新密码，或不勾选修改密码。")
                         .arg(terminalText(refusal))
                   : QStringLiteral("%1需要密码，但密码为空。请填写密码，或在列表中填写该终端的密码。")
                         .arg(terminalText(refusal));
    case Reason::PasswordEmptyInList:
        return QStringLiteral("%1在列表中的密码为空。请在列表中填写该终端的密码。").arg(terminalText(refusal));
    case Reason::ArrivalNeedsSetting: {
        const QString label = refusal.setting ? fromUtf8(refusal.setting->command().label) : QString();
        return QStringLiteral("核对回调到达需要勾选%1。请勾选%1，或不勾选核对回调到达。").arg(label);
    }
    case Reason::ArrivalUrlNotHttp:
        return QStringLiteral("无法核对回调到达：心跳回调地址“%1”不是 http:// 地址。请改正心跳回调地址。")
            .arg(shown(refusal.subject));
    case Reason::ArrivalHostNotIp:
        return QStringLiteral("无法核对回调到达：心跳回调地址中的 %1 不是 IP 地址。"
                              "请在心跳回调地址中填写本机的 IP 地址，或不勾选核对回调到达。")
            .arg(shown(refusal.subject));
    case Reason::ArrivalHostNotLocal:
        return QStringLiteral("无法核对回调到达：心跳回调地址中的 %1 不是本机的地址，回调不会发到这台电脑。"
                              "请填写本机的 IP 地址，或不勾选核对回调到达。")
            .arg(shown(refusal.subject));
    case Reason::ArrivalCannotListen:
        // A fault of this computer, never of a terminal: most often another program has the port.
        return QStringLiteral("无法核对回调到达：本机无法在 %1 的端口 %2 上接收回调，该端口可能已被其他程序占用。"
                              "请关闭占用该端口的程序，或在心跳回调地址中换一个端口。")
            .arg(shown(refusal.subject))
            .arg(refusal.port);
    case Reason::ReportExists:
        return QStringLiteral("报告 %1 已存在，未覆盖。请稍后再开始。").arg(fromUtf8(refusal.subject));
    case Reason::ReportUnwritable:
        if (refusal.subject.empty())
            return QStringLiteral("没有可以写入报告的文件夹。请检查程序所在的文件夹是否可写。");
        return QStringLiteral("无法写入报告 %1。请检查报告文件夹是否存在、可写，以及磁盘是否已满。")
            .arg(fromUtf8(refusal.subject));
    }
    return {};
}
