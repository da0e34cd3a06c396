#include "SocketErrorText.h"

#include <boost/asio/error.hpp>

#include <array>

#ifdef _WIN32
#include <windows.h>
#endif

namespace device {
namespace {

namespace error = boost::asio::error;
using boost::system::error_code;

struct KnownError {
    error_code code;
    int windowsNumber;
    std::string_view description;
};

const std::array<KnownError, 16>& knownErrors() {
    static const std::array<KnownError, 16> table{{
        {error::access_denied, 10013, "Permission denied."},
        {error::no_descriptors, 10024, "Too many open files."},
        {error::address_family_not_supported, 10047,
         "Address family not supported by protocol family."},
        {error::address_in_use, 10048, "Address already in use."},
        {error::network_down, 10050, "Network is down."},
        {error::network_unreachable, 10051, "Network is unreachable."},
        {error::network_reset, 10052, "Net dropped connection or reset."},
        {error::connection_aborted, 10053, "Software caused connection abort."},
        {error::connection_reset, 10054, "Connection reset by peer."},
        // A write into a connection the terminal has reset: Windows reports
        // that as a reset as well.
        {error::broken_pipe, 10054, "Connection reset by peer."},
        {error::no_buffer_space, 10055, "No buffer space available."},
        {error::not_connected, 10057, "Socket is not connected."},
        {error::shut_down, 10058, "Cannot send after socket shutdown."},
        {error::timed_out, 10060, "Connection timed out."},
        {error::connection_refused, 10061, "Connection refused."},
        {error::host_unreachable, 10065, "No route to host."},
    }};
    return table;
}

}  // namespace

std::string socketErrorText(int number, std::string_view description) {
    std::string text = "Socket Error # " + std::to_string(number) + "\r\n";
    text += description;
    return text;
}

std::string socketErrorText(const error_code& code) {
    for (const auto& known : knownErrors()) {
        if (code == known.code) return socketErrorText(known.windowsNumber, known.description);
    }
    // Asio names no constant for this one; match it by its portable condition.
    if (code == boost::system::errc::address_not_available) {
        return socketErrorText(10049, "Cannot assign requested address.");
    }
    return socketErrorText(code.value(), code.message());
}

namespace {

// Line breaks become blanks, and the blanks around the text go.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

#ifdef _WIN32
// Boost gives the Windows text in the ANSI code page; it is asked for in
// UTF-16 here, in the user's language.
std::string windowsErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    }
    if (buffer) LocalFree(buffer);
    return text;
}
#endif

}  // namespace

std::string systemErrorText(const error_code& code) {
#ifdef _WIN32
    if (code.category() == boost::system::system_category()) {
        std::string text = oneLine(windowsErrorText(static_cast<DWORD>(code.value())));
        if (!text.empty()) return text;
    }
#endif
    return oneLine(code.message());
}

std::string hostNotFoundText() {
    return socketErrorText(11001, "Host not found.");
}

}  // namespace device
