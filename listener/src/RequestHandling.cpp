#include "listener/RequestHandling.h"

#include <boost/beast/http/error.hpp>

namespace listener {

namespace http = boost::beast::http;

void limitRequestParser(RequestParser& parser, const ServerSettings& settings) {
    parser.header_limit(settings.headerLimit);
    parser.body_limit(settings.bodyLimit);
}

std::optional<http::status> statusForReadError(const boost::system::error_code& ec) {
    if (ec == http::error::header_limit) return http::status::request_header_fields_too_large;
    if (ec == http::error::body_limit) return http::status::payload_too_large;
    // The sender closed between requests, or in the middle of one.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
    if (ec.category() == make_error_code(http::error::bad_method).category()) return http::status::bad_request;
    // Time-out, reset and the like.
    return std::nullopt;
}

Callback callbackFrom(CallbackRequest& request, const std::string& senderIp, Clock::time_point received) {
    return Callback{received, senderIp, std::string(request.method_string()), std::string(request.target()),
                    std::move(request.body())};
}

}  // namespace listener
