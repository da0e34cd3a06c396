#pragma once
// The event loop a thread's requests run on. Making one costs an epoll
// instance, its wake-up and its timer, each opened and closed again: for a
// batch run's thousands of requests that was more time than the requests on
// a LAN. Each thread makes its own once and keeps it for its next requests.

#include <boost/asio/io_context.hpp>

namespace device {

// The calling thread's, made at its first request; throws what making it throws.
boost::asio::io_context& threadContext();

// Drops the calling thread's after a request that ended in an exception: what
// that request left queued in it must never run with the next one.
void dropThreadContext() noexcept;

}  // namespace device
