#include "ThreadContext.h"

#include <memory>

namespace device {

namespace {

thread_local std::unique_ptr<boost::asio::io_context> context;

}  // namespace

boost::asio::io_context& threadContext()
{
    if (!context) context = std::make_unique<boost::asio::io_context>();
    return *context;
}

void dropThreadContext() noexcept
{
#ifndef _WIN32  // requests there never use the thread's (DeviceRequest.cpp)
    context.reset();
#endif
}

}  // namespace device
