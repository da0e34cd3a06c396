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
    context.reset();
}

}  // namespace device
