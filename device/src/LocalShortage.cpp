#include "device/LocalShortage.h"

#include <boost/system/error_code.hpp>

namespace device {

std::optional<Shortage> localShortage(const boost::system::error_code& error)
{
    if (!error) return std::nullopt;
    using boost::system::errc::errc_t;
    if (error == errc_t::too_many_files_open || error == errc_t::too_many_files_open_in_system)
        return Shortage::Descriptors;
    if (error == errc_t::not_enough_memory || error == errc_t::no_buffer_space) return Shortage::Memory;
    return std::nullopt;
}

std::optional<Shortage> localShortage(const std::error_code& error)
{
    if (!error) return std::nullopt;
    // std::thread reports a thread the system would not start as this one.
    if (error == std::errc::resource_unavailable_try_again) return Shortage::Threads;
    if (error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system)
        return Shortage::Descriptors;
    if (error == std::errc::not_enough_memory || error == std::errc::no_buffer_space) return Shortage::Memory;
    return std::nullopt;
}

std::string localShortageMessage(Shortage shortage)
{
    switch (shortage) {
    case Shortage::Descriptors:
        return "本机同时打开的连接和文件已达上限(Too many open files),请求未发出,与终端和网络无关"
               " - 减少并发数,或提高本机的打开文件数上限(ulimit -n)后重试";
    case Shortage::Memory:
        return "本机内存不足(Out of memory),请求未能完成,与终端和网络无关 - 关闭其他程序或减少并发数后重试";
    case Shortage::Threads:
        return "本机无法再启动线程,请求未发出,与终端和网络无关 - 关闭其他程序或减少并发数后重试";
    }
    return {};
}

RequestOutcome localShortageFailure(Shortage shortage)
{
    RequestOutcome outcome;
    outcome.failed = true;
    outcome.failureKind = FailureKind::LocalShortage;
    outcome.failureMessage = localShortageMessage(shortage);
    return outcome;
}

}  // namespace device
