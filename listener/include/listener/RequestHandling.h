#pragma once
// How the server reads one request and what it answers, apart from the
// sockets: the parser's limits, the answer to a request that could not be
// read, and the callback a complete request becomes.

#include "listener/Callback.h"
#include "listener/CallbackServer.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/optional/optional.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

namespace listener {

// A request body kept as a string, like Beast's string body, but without
// trusting the announced length: at most kReservedAtOnce is reserved before
// the bytes come, so that many senders announcing large bodies they never
// send cost no memory; and running out of memory ends the one request
// instead of throwing through the server.
struct CallbackBody {
    static constexpr std::uint64_t kReservedAtOnce = 8 * 1024 * 1024;

    using value_type = std::string;

    static std::uint64_t size(const value_type& body) { return body.size(); }

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            ec = {};
            if (!length) return;
            try {
                body_.reserve(static_cast<std::size_t>(std::min(*length, kReservedAtOnce)));
            } catch (const std::bad_alloc&) {
                ec = make_error_code(boost::system::errc::not_enough_memory);
            }
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
            ec = {};
            const std::size_t size = body_.size();
            const std::size_t added = boost::asio::buffer_size(buffers);
            try {
                body_.resize(size + added);
            } catch (const std::bad_alloc&) {
                ec = make_error_code(boost::system::errc::not_enough_memory);
                return 0;
            }
            return boost::asio::buffer_copy(boost::asio::buffer(body_.data() + size, added), buffers);
        }

        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

using CallbackRequest = boost::beast::http::request<CallbackBody>;
using RequestParser = boost::beast::http::request_parser<CallbackBody>;

// The header and body limits of `settings`.
void limitRequestParser(RequestParser& parser, const ServerSettings& settings);

// The answer when reading a request failed: 431 (header too large), 413
// (body too large) or 400 (malformed), each followed by the connection's
// close; nothing when there is nobody to answer (the sender closed, went
// silent, or the connection broke).
std::optional<boost::beast::http::status> statusForReadError(const boost::system::error_code& ec);

// The callback a complete request makes; the body is moved out of it.
Callback callbackFrom(CallbackRequest& request, const std::string& senderIp, Clock::time_point received);

}  // namespace listener
