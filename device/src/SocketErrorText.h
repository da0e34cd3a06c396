#pragma once
// Error texts of the socket layer, the same on every system the tool runs on.

#include <boost/system/error_code.hpp>

#include <string>
#include <string_view>

namespace device {

// "Socket Error # <number>\r\n<description>".
std::string socketErrorText(int number, std::string_view description);

// The text for an error of a connect, write or read. Errors are shown with
// the Windows Sockets number and an English description of our own, so the
// operator (and whoever supports him) sees the same message on every system;
// an error we have no entry for keeps the system's number and description.
std::string socketErrorText(const boost::system::error_code& error);

// The system's own description of the error, on one line and in UTF-8
// ("Connection refused" on Linux, the Windows text in the user's language).
std::string systemErrorText(const boost::system::error_code& error);

// Any failed lookup of the terminal's name: "Host not found." as 11001.
std::string hostNotFoundText();

}  // namespace device
