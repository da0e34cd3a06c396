#pragma once
// How the server reads one request and what it answers, apart from the
// sockets: the parser's limits, the memory a body may hold, the answer to a
// request that could not be read, and the callback a complete request
// becomes.

#include "listener/Callback.h"
#include "listener/CallbackServer.h"
#include "listener/MemoryBudget.h"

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
#include <utility>

namespace listener {

// A body's bytes and its share of the budget, given back when it goes.
struct BudgetedBytes {
    BudgetedBytes() = default;
    BudgetedBytes(BudgetedBytes&& other) noexcept
        : bytes(std::move(other.bytes)), budget(other.budget), charged(std::exchange(other.charged, 0)) {}
    BudgetedBytes& operator=(BudgetedBytes&& other) noexcept {
        if (this != &other) {
            release();
            bytes = std::move(other.bytes);
            budget = other.budget;
            charged = std::exchange(other.charged, 0);
        }
        return *this;
    }
    ~BudgetedBytes() { release(); }

    std::size_t size() const { return bytes.size(); }

    void release() {
        if (budget != nullptr && charged != 0) budget->giveBack(charged);
        charged = 0;
    }

    std::string bytes;
    MemoryBudget* budget = nullptr;  // none: bodies are not counted
    std::uint64_t charged = 0;
};

// A request body kept as a string, like Beast's string body, but never
// holding memory it has not accounted for. With a budget, an announced
// length is taken from it whole before the bytes come (and reserved, since
// it is paid for), and a body of unknown length takes each growth before
// it grows; what does not fit ends the request (errc::no_buffer_space).
// Without a budget, at most kReservedAtOnce is reserved ahead, so that
// announced lengths cost nothing. Running out of memory ends the one
// request (errc::not_enough_memory) instead of throwing through the server.
struct CallbackBody {
    static constexpr std::uint64_t kReservedAtOnce = 8 * 1024 * 1024;
    static constexpr std::size_t kFirstGrowth = 4096;

    using value_type = BudgetedBytes;

    static std::uint64_t size(const value_type& body) { return body.bytes.size(); }

    // Takes an announced length from the budget as soon as the header is
    // read, before the parser asks for it (which it does only once body
    // bytes come): a sender learns at once that its body will not fit.
    // False when it does not; true without a budget.
    static bool payAhead(value_type& body, std::uint64_t length) {
        if (body.budget == nullptr || body.charged >= length) return true;
        if (!body.budget->take(length - body.charged)) return false;
        body.charged = length;
        return true;
    }

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            ec = {};
            if (!length) return;
            if (body_.budget == nullptr) {
                reserve(std::min(*length, kReservedAtOnce), ec);
                return;
            }
            if (!payAhead(body_, *length)) {
                ec = make_error_code(boost::system::errc::no_buffer_space);
                return;
            }
            reserve(*length, ec);
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
            ec = {};
            std::string& bytes = body_.bytes;
            const std::size_t size = bytes.size();
            const std::size_t added = boost::asio::buffer_size(buffers);
            if (body_.budget != nullptr && size + added > bytes.capacity() && !grow(size + added, ec)) return 0;
            try {
                bytes.resize(size + added);
            } catch (const std::bad_alloc&) {
                ec = make_error_code(boost::system::errc::not_enough_memory);
                return 0;
            }
            return boost::asio::buffer_copy(boost::asio::buffer(bytes.data() + size, added), buffers);
        }

        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        void reserve(std::uint64_t capacity, boost::system::error_code& ec) {
            try {
                body_.bytes.reserve(static_cast<std::size_t>(capacity));
            } catch (const std::bad_alloc&) {
                ec = make_error_code(boost::system::errc::not_enough_memory);
            }
        }

        // Doubles the room (at least to `needed`), taking the new room from
        // the budget first: while the bytes move over, old and new are both
        // held, and both are paid for.
        bool grow(std::size_t needed, boost::system::error_code& ec) {
            const std::uint64_t before = body_.charged;
            const std::size_t room = std::max({needed, body_.bytes.capacity() * 2, kFirstGrowth});
            if (!body_.budget->take(room)) {
                ec = make_error_code(boost::system::errc::no_buffer_space);
                return false;
            }
            body_.charged += room;
            reserve(room, ec);
            if (ec) return false;
            body_.budget->giveBack(before);
            body_.charged -= before;
            return true;
        }

        value_type& body_;
    };
};

using CallbackRequest = boost::beast::http::request<CallbackBody>;
using RequestParser = boost::beast::http::request_parser<CallbackBody>;

// The header and body limits of `settings`; bodies count against `budget`
// when one is given.
void limitRequestParser(RequestParser& parser, const ServerSettings& settings, MemoryBudget* budget = nullptr);

// What is answered when reading a request failed, and why: 431 (header
// too large), 413 (body too large), 503 (no memory for the body) or 400
// (malformed), each followed by the connection's close; nothing when there
// is nobody to answer (the sender closed, went silent, or the connection
// broke).
struct ReadRefusal {
    boost::beast::http::status status;
    std::string reason;  // "header over 16 KiB", "body over 32 MiB", ...
};
std::optional<ReadRefusal> refusalForReadError(const boost::system::error_code& ec, const ServerSettings& settings);
std::optional<boost::beast::http::status> statusForReadError(const boost::system::error_code& ec);

// A size as people read it: "16 KiB", "32 MiB", or bytes when neither fits.
std::string sizeText(std::uint64_t bytes);

// The callback a complete request makes; the body is moved out of it.
Callback callbackFrom(CallbackRequest& request, const std::string& senderIp, Clock::time_point received);

}  // namespace listener
