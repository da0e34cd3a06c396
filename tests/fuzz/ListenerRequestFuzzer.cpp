// What a sender can send to the callback receiver, through the reading code
// and the limits every connection uses, then through everything a callback
// goes on to: the console line, the table and the report.
//
// The first byte picks how many bytes each read delivers (1 to 128, so that
// every split of the input gets tried) and, with its top bit, whether the
// rest is a byte stream of requests on one connection or a body alone for
// the preview.

#include "FuzzCheck.h"
#include "listener/CallbackLine.h"
#include "listener/CallbackReport.h"
#include "listener/CallbackTable.h"
#include "listener/RequestHandling.h"
#include "text/Utf8.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

namespace http = boost::beast::http;

// Nothing that reaches the console may steer it: no C0 or C1 control, no
// DEL, no invisible or direction-changing character, and only whole UTF-8.
bool safeForConsole(std::string_view line) {
    if (!text::isValidUtf8(line)) return false;
    for (std::size_t at = 0; at < line.size();) {
        const text::Utf8Sequence sequence = text::utf8SequenceAt(line, at);
        const char32_t cp = text::utf8CodePoint(line.substr(at, sequence.length));
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
        if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
            cp == 0xFEFF) {
            return false;
        }
        at += sequence.length;
    }
    return true;
}

std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

void checkPreview(std::string_view body) {
    const std::string preview = listener::previewBody(body);
    FUZZ_CHECK(safeForConsole(preview));
    FUZZ_CHECK(codePoints(preview) <= listener::kPreviewLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + (data[0] & 0x7F);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 0x80) {
        checkPreview(input);
        return 0;
    }

    // Small limits, so that the fuzzer reaches them; the rules are the same.
    listener::ServerSettings settings;
    settings.headerLimit = 512;
    settings.bodyLimit = 1024;

    boost::asio::io_context context;
    boost::beast::test::stream stream(context);
    stream.read_size(chunk);
    stream.append(boost::beast::string_view(input.data(), input.size()));
    stream.close_remote();  // the sender closes after its last byte

    listener::CallbackTable table({{"127.0.0.2", "gate"}});
    boost::beast::flat_buffer buffer;
    for (int request = 0; request < 64; ++request) {
        listener::RequestParser parser;
        listener::limitRequestParser(parser, settings);
        boost::system::error_code ec;
        while (!ec && !parser.is_done()) http::read_some(stream, buffer, parser, ec);
        if (ec) {
            // Only the three answers, or none; never anything that goes on reading.
            const auto status = listener::statusForReadError(ec);
            FUZZ_CHECK(!status || *status == http::status::bad_request ||
                       *status == http::status::payload_too_large ||
                       *status == http::status::request_header_fields_too_large);
            break;
        }
        FUZZ_CHECK(parser.get().body().size() <= settings.bodyLimit);
        const bool keepAlive = parser.get().keep_alive();
        listener::Callback callback =
            listener::callbackFrom(parser.get(), "127.0.0.2", listener::Clock::now());
        const std::string line = listener::formatCallbackLine(callback, "gate");
        FUZZ_CHECK(safeForConsole(line));
        checkPreview(callback.body);
        table.record(callback.senderIp, callback.received, callback.target);
        if (!keepAlive) break;
    }

    // The report holds the paths: well-formed, and one line per row.
    const std::string report = listener::formatCallbackReport(table.rows());
    FUZZ_CHECK(text::isValidUtf8(report));
    for (const listener::SenderRecord& row : table.rows()) {
        for (const auto& [path, count] : row.paths) FUZZ_CHECK(safeForConsole(path) && count > 0);
    }
    return 0;
}
