#include "listener/RequestHandling.h"

#include <boost/beast/http/error.hpp>

namespace listener {

namespace http = boost::beast::http;

void limitRequestParser(RequestParser& parser, const ServerSettings& settings, MemoryBudget* budget) {
    parser.header_limit(settings.headerLimit);
    parser.body_limit(settings.bodyLimit);
    parser.get().body().budget = budget;
}

std::optional<ReadRefusal> refusalForReadError(const boost::system::error_code& ec, const ServerSettings& settings) {
    if (ec == http::error::header_limit) {
        return ReadRefusal{http::status::request_header_fields_too_large, "header over " + sizeText(settings.headerLimit)};
    }
    if (ec == http::error::body_limit) {
        return ReadRefusal{http::status::payload_too_large, "body over " + sizeText(settings.bodyLimit)};
    }
    if (ec == boost::system::errc::no_buffer_space) {
        return ReadRefusal{http::status::service_unavailable,
                           "bodies in flight would pass the " + sizeText(settings.bodyMemory) + " memory budget"};
    }
    if (ec == boost::system::errc::not_enough_memory) {
        return ReadRefusal{http::status::service_unavailable, "out of memory"};
    }
    // The sender closed between requests, or in the middle of one.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
    if (ec.category() == make_error_code(http::error::bad_method).category()) {
        // Beast's own short texts: "bad method", "bad Content-Length", ...
        return ReadRefusal{http::status::bad_request, "malformed request (" + ec.message() + ")"};
    }
    // Time-out, reset and the like.
    return std::nullopt;
}

std::optional<http::status> statusForReadError(const boost::system::error_code& ec) {
    const std::optional<ReadRefusal> refusal = refusalForReadError(ec, ServerSettings{});
    if (!refusal) return std::nullopt;
    return refusal->status;
}

std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = 1024 * kKiB;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

Callback callbackFrom(CallbackRequest& request, const std::string& senderIp, Clock::time_point received) {
    return Callback{received, senderIp, std::string(request.method_string()), std::string(request.target()),
                    std::move(request.body().bytes)};
}

}  // namespace listener
