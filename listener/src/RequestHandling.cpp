/*
 * Holds the rules for reading a request: the limits set on the parser, the refusal that answers a
 * read error, an unsupported coding or a slow body, and the step from a parsed request to a
 * Callback. Limits and refusal texts draw on the same ServerSettings, so a reason names the limit
 * that was in force, provided both calls get the same settings.
 */
#include "listener/RequestHandling.h"

#include "text/ConsoleText.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace listener {

namespace beast = boost::beast;
namespace http = boost::beast::http;

void limitRequestParser(RequestParser& parser, const ServerSettings& settings, MemoryBudget* budget) {
    parser.header_limit(settings.headerLimit);
    parser.body_limit(settings.bodyLimit);
    // The body keeps a bare pointer, so the budget has to outlive the parser's use of it.
    parser.get().body().budget = budget;
}

std::uint64_t smallBodyReserve(const ServerSettings& settings) {
    // The cast comes before the multiplication so that the product is worked out in 64 bits.
    const std::uint64_t everyConnection = static_cast<std::uint64_t>(settings.maxConnections) * CallbackBody::kSmallBody;
    // Capped at a quarter of the body memory: with 64 MiB the reserve is at most 16 MiB, however
    // many connections are allowed.
    return std::min(everyConnection, settings.bodyMemory / 4);
}

std::optional<ReadRefusal> refusalForReadError(const boost::system::error_code& ec, const ServerSettings& settings) {
    // The order of the tests matters. Both limit errors and the two end-of-stream errors belong to
    // Beast's HTTP category as well, so the category test further down would turn them into a 400
    // if it ran first.
    if (ec == http::error::header_limit) {
        return ReadRefusal{http::status::request_header_fields_too_large, "header over " + sizeText(settings.headerLimit),
                           RefusalCause::HeaderTooLarge};
    }
    if (ec == http::error::body_limit) {
        return ReadRefusal{http::status::payload_too_large, "body over " + sizeText(settings.bodyLimit),
                           RefusalCause::BodyTooLarge};
    }
    if (ec == boost::system::errc::no_buffer_space) {
        return ReadRefusal{http::status::service_unavailable,
                           "bodies in flight would pass the " + sizeText(settings.bodyMemory) + " memory budget",
                           RefusalCause::MemoryBudget};
    }
    if (ec == boost::system::errc::not_enough_memory) {
        return ReadRefusal{http::status::service_unavailable, "out of memory", RefusalCause::OutOfMemory};
    }
    // The sender closed between requests, or in the middle of one.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
    if (ec.category() == make_error_code(http::error::bad_method).category()) {
        // Beast's own short texts: "bad method", "bad Content-Length", ...
        return ReadRefusal{http::status::bad_request, "malformed request (" + ec.message() + ")",
                           RefusalCause::Malformed};
    }
    // Time-out, reset and the like.
    return std::nullopt;
}

std::optional<http::status> statusForReadError(const boost::system::error_code& ec) {
    // Default settings will do, because they affect only the reason text, which is dropped here.
    const std::optional<ReadRefusal> refusal = refusalForReadError(ec, ServerSettings{});
    if (!refusal) return std::nullopt;
    return refusal->status;
}

std::optional<ReadRefusal> refusalForHeader(const CallbackRequest& request) {
    // Every Transfer-Encoding field, in order, is one list of codings.
    const auto [first, last] = request.base().equal_range(http::field::transfer_encoding);
    // The first coding other than chunked decides: "gzip, chunked" is refused because of gzip. A
    // request without the field passes.
    for (auto field = first; field != last; ++field) {
        for (const auto coding : http::token_list(field->value())) {
            if (beast::iequals(coding, "chunked")) continue;
            return ReadRefusal{http::status::not_implemented,
                               "transfer coding \"" + text::escapeText(std::string(coding), 40) + "\" not supported",
                               RefusalCause::UnknownCoding};
        }
    }
    return std::nullopt;
}

ReadRefusal tooSlowRefusal(const ServerSettings& settings) {
    return ReadRefusal{http::status::request_timeout,
                       "body slower than " + sizeText(settings.minBodyRate) + "/s",
                       RefusalCause::TooSlow};
}

std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = 1024 * kKiB;
    // A larger unit is used only when it divides evenly, so no text is rounded: 1048576 gives "1
    // MiB", 1572864 gives "1536 KiB" and 1500 stays "1500 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// The body bytes are moved out, not copied, so the request's body must not be relied on after this
// call.
Callback callbackFrom(CallbackRequest& request, const std::string& senderIp, Clock::time_point received) {
    return Callback{received, senderIp, std::string(request.method_string()), std::string(request.target()),
                    std::move(request.body().bytes)};
}

}  // namespace listener
