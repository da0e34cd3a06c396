// The body of a terminal's answer for Beast's parser. Like Beast's string
// body, except that the announced length is not trusted for the reservation:
// a terminal may announce any length, and the reader keeps to kAnswerLimit
// anyway, so no more than that is reserved ahead of the bytes themselves.
#pragma once

#include "device/DeviceRequest.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace device {

struct AnswerBody {
    using value_type = std::string;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
            if (length) body_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kAnswerLimit + 1)));
            ec = {};
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
            std::size_t added = 0;
            for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
                 ++it) {
                const boost::asio::const_buffer piece(*it);
                body_.append(static_cast<const char*>(piece.data()), piece.size());
                added += piece.size();
            }
            ec = {};
            return added;
        }

        void finish(boost::beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

}  // namespace device
