#pragma once
// How the server reads one request and what it answers, apart from the
// sockets: the parser's limits, the answer to a request that could not be
// read, and the callback a complete request becomes.

#include "listener/Callback.h"
#include "listener/CallbackServer.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>

#include <optional>
#include <string>

namespace listener {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// The header and body limits of `settings`.
void limitRequestParser(RequestParser& parser, const ServerSettings& settings);

// The answer when reading a request failed: 431 (header too large), 413
// (body too large) or 400 (malformed), each followed by the connection's
// close; nothing when there is nobody to answer (the sender closed, went
// silent, or the connection broke).
std::optional<boost::beast::http::status> statusForReadError(const boost::system::error_code& ec);

// The callback a complete request makes; the body is moved out of it.
Callback callbackFrom(boost::beast::http::request<boost::beast::http::string_body>& request,
                      const std::string& senderIp, Clock::time_point received);

}  // namespace listener
