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
// holding memory it has not accounted for. With a budget, each growth is
// taken from it before the body grows: a body is charged for the bytes that
// came (its room is at most twice those, and never beyond its announced
// length), not for the length it announces. Up to kSmallBody a body grows
// within the whole budget, reserve included; beyond, it takes only what
// leaves the reserve free. What does not fit ends the request
// (errc::no_buffer_space). Without a budget, at most kReservedAtOnce is
// reserved ahead, so that announced lengths cost nothing. Running out of
// memory ends the one request (errc::not_enough_memory) instead of throwing
// through the server.
struct CallbackBody {
    static constexpr std::uint64_t kReservedAtOnce = 8 * 1024 * 1024;
    static constexpr std::size_t kFirstGrowth = 4096;
    static constexpr std::size_t kSmallBody = 64 * 1024;

    using value_type = BudgetedBytes;

    static std::uint64_t size(const value_type& body) { return body.bytes.size(); }

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            ec = {};
            if (length) announced_ = *length;
            if (length && body_.budget == nullptr) reserve(std::min(*length, kReservedAtOnce), ec);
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

        // Doubles the room (at least to `needed`, at most to the announced
        // length), taking it from the budget first.
        bool grow(std::size_t needed, boost::system::error_code& ec) {
            MemoryBudget& budget = *body_.budget;
            std::uint64_t room = std::max<std::uint64_t>({needed, body_.bytes.capacity() * 2, kFirstGrowth});
            if (announced_ && *announced_ >= needed) room = std::min(room, *announced_);
            const std::uint64_t before = body_.charged;
            if (room <= kSmallBody) {
                // Small: charged for the room it keeps. The old room, held
                // only while the bytes move over, is left out: it is at most
                // 32 KiB per thread, and counting it would cost a small body
                // its place in the reserve.
                if (!budget.take(room - before)) return refuse(ec);
                body_.charged = room;
                reserve(room, ec);
                return !ec;
            }
            // Large: old and new room are both held while the bytes move
            // over, and both are paid for.
            if (!budget.takeLeavingReserve(room)) return refuse(ec);
            body_.charged += room;
            reserve(room, ec);
            if (ec) return false;
            budget.giveBack(before);
            body_.charged -= before;
            return true;
        }

        static bool refuse(boost::system::error_code& ec) {
            ec = make_error_code(boost::system::errc::no_buffer_space);
            return false;
        }

        value_type& body_;
        std::optional<std::uint64_t> announced_;
    };
};

using CallbackRequest = boost::beast::http::request<CallbackBody>;
using RequestParser = boost::beast::http::request_parser<CallbackBody>;

// The header and body limits of `settings`; bodies count against `budget`
// when one is given.
void limitRequestParser(RequestParser& parser, const ServerSettings& settings, MemoryBudget* budget = nullptr);

// The part of the body budget kept for small bodies: enough for a small
// body on every connection at once, but never more than a quarter of the
// budget (with the defaults, both are 64 MiB).
std::uint64_t smallBodyReserve(const ServerSettings& settings);

// What is answered when a request is refused, and why, the answer followed
// by the connection's close.
struct ReadRefusal {
    boost::beast::http::status status;
    std::string reason;  // "header over 16 KiB", "body over 32 MiB", ...
    RefusalCause cause;
};

// When reading a request failed: 431 (header too large), 413 (body too
// large), 503 (no memory for the body) or 400 (malformed); nothing when there
// is nobody to answer (the sender closed, went silent, or the connection
// broke).
std::optional<ReadRefusal> refusalForReadError(const boost::system::error_code& ec, const ServerSettings& settings);
std::optional<boost::beast::http::status> statusForReadError(const boost::system::error_code& ec);

// Once the header is read: 501 for a transfer coding other than chunked,
// whose body would otherwise be taken for something it is not.
std::optional<ReadRefusal> refusalForHeader(const CallbackRequest& request);

// The answer to a body that came slower than the settings' minimum rate.
ReadRefusal tooSlowRefusal(const ServerSettings& settings);

// A size as people read it: "16 KiB", "32 MiB", or bytes when neither fits.
std::string sizeText(std::uint64_t bytes);

// The callback a complete request makes; the body is moved out of it.
Callback callbackFrom(CallbackRequest& request, const std::string& senderIp, Clock::time_point received);

}  // namespace listener
