// Failures of this computer's own resources: which errors they are, their
// messages, and a request made while the process has no descriptor left.

#include "device/DeviceRequest.h"
#include "device/LocalShortage.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace device {
namespace {

namespace error = boost::asio::error;

TEST(LocalShortageTest, TellsThisComputersShortagesFromTheTerminalsFailures)
{
    struct Case {
        boost::system::error_code error;
        std::optional<Shortage> expected;
    };
    const Case cases[] = {
        {error::no_descriptors, Shortage::Descriptors},
#ifndef _WIN32
        // The system's table is full (POSIX; Windows' error numbers mean other things).
        {boost::system::error_code(ENFILE, boost::system::system_category()), Shortage::Descriptors},
#endif
        {error::no_memory, Shortage::Memory},
        {error::no_buffer_space, Shortage::Memory},
        // The terminal's or the network's.
        {error::connection_refused, std::nullopt},
        {error::timed_out, std::nullopt},
        {error::host_unreachable, std::nullopt},
        {error::eof, std::nullopt},
        // On a socket this is "would block", never a shortage.
        {error::try_again, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(localShortage(c.error), c.expected) << c.error.message();

    // A thread std::thread could not start.
    EXPECT_EQ(localShortage(std::make_error_code(std::errc::resource_unavailable_try_again)), Shortage::Threads);
    EXPECT_EQ(localShortage(std::make_error_code(std::errc::too_many_files_open)), Shortage::Descriptors);
    EXPECT_EQ(localShortage(std::make_error_code(std::errc::connection_refused)), std::nullopt);
}

TEST(LocalShortageTest, MessagesBlameThisComputerAndSayWhatToChange)
{
    for (const Shortage shortage : {Shortage::Descriptors, Shortage::Memory, Shortage::Threads}) {
        const RequestOutcome outcome = localShortageFailure(shortage);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.failureKind, FailureKind::LocalShortage);
        const std::string& message = outcome.failureMessage;
        EXPECT_NE(message.find("本机"), std::string::npos) << message;
        EXPECT_NE(message.find("与终端和网络无关"), std::string::npos) << message;
        EXPECT_NE(message.find("减少并发数"), std::string::npos) << message;
        EXPECT_EQ(message.find("连接失败"), std::string::npos) << message;
    }
}

#ifndef _WIN32
// The highest descriptor open now, with every lower number in use, so that
// a limit just above it leaves exactly that many numbers free.
class PackedDescriptors {
public:
    PackedDescriptors()
    {
        int highest = 0;
        for (int fd = 0; fd < 4096; ++fd) {
            if (::fcntl(fd, F_GETFD) != -1) highest = fd;
        }
        // Fill the holes below it (the last one opened may be just above).
        top_ = highest;
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
            fillers_.push_back(fd);
            top_ = std::max(top_, fd);
            if (fd > highest) break;
        }
    }
    ~PackedDescriptors()
    {
        for (const int fd : fillers_) ::close(fd);
    }
    int top() const { return top_; }

private:
    std::vector<int> fillers_;
    int top_ = 0;
};

// Out of descriptors at each step of making a request: the event loop's own
// (epoll, its wake-up and its timer) or the socket. Every one is reported as
// this computer's shortage, never as a terminal out of reach.
TEST(LocalShortageTest, ARequestWithoutDescriptorsIsThisComputersFailure)
{
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    for (int free = 0; free <= 3; ++free) {
        PackedDescriptors packed;
        rlimit narrow = before;
        narrow.rlim_cur = static_cast<rlim_t>(packed.top() + 1 + free);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &narrow), 0);
        RequestSettings settings;
        settings.port = 9;  // nothing listens; the connect never gets that far
        // On a thread of its own: a thread keeps its requests' event loop.
        RequestOutcome outcome;
        std::thread([&] {
            outcome = sendDeviceRequest(Method::Post, {"a=1"}, "setConfig", "127.0.0.1", settings);
        }).join();
        ::setrlimit(RLIMIT_NOFILE, &before);
        EXPECT_EQ(outcome.failureKind, FailureKind::LocalShortage) << free << " free: " << outcome.failureMessage;
        EXPECT_EQ(outcome.failureMessage, localShortageMessage(Shortage::Descriptors)) << free << " free";
    }
}
#endif

}  // namespace
}  // namespace device
