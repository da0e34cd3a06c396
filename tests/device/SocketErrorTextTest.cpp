// The socket error texts carry the Windows Sockets number and our own
// description, whichever system reported the error.

#include "SocketErrorText.h"

#include <boost/system/error_code.hpp>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

namespace device {
namespace {

struct NativeError {
    const char* name;
    int native;  // the number this system's socket calls report
    const char* text;
};

#ifdef _WIN32
#define NATIVE(windows, posix) windows
#else
#define NATIVE(windows, posix) posix
#endif

TEST(SocketErrorTextTest, NativeNumbersOfThisSystemShowTheWindowsNumbers) {
    const NativeError errors[] = {
        {"refused", NATIVE(WSAECONNREFUSED, ECONNREFUSED), "Socket Error # 10061\r\nConnection refused."},
        {"timed out", NATIVE(WSAETIMEDOUT, ETIMEDOUT), "Socket Error # 10060\r\nConnection timed out."},
        {"reset", NATIVE(WSAECONNRESET, ECONNRESET), "Socket Error # 10054\r\nConnection reset by peer."},
        {"aborted", NATIVE(WSAECONNABORTED, ECONNABORTED),
         "Socket Error # 10053\r\nSoftware caused connection abort."},
        {"no route", NATIVE(WSAEHOSTUNREACH, EHOSTUNREACH), "Socket Error # 10065\r\nNo route to host."},
        {"unreachable", NATIVE(WSAENETUNREACH, ENETUNREACH), "Socket Error # 10051\r\nNetwork is unreachable."},
        {"address", NATIVE(WSAEADDRNOTAVAIL, EADDRNOTAVAIL),
         "Socket Error # 10049\r\nCannot assign requested address."},
    };
    for (const NativeError& error : errors) {
        SCOPED_TRACE(error.name);
        EXPECT_EQ(socketErrorText(boost::system::error_code(error.native, boost::system::system_category())),
                  error.text);
    }
}

TEST(SocketErrorTextTest, AnUnlistedErrorKeepsTheSystemsNumberAndText) {
    const boost::system::error_code unlisted(NATIVE(WSAEDISCON, EPROTO), boost::system::system_category());
    EXPECT_EQ(socketErrorText(unlisted),
              "Socket Error # " + std::to_string(unlisted.value()) + "\r\n" + unlisted.message());
}

#undef NATIVE

}  // namespace
}  // namespace device
