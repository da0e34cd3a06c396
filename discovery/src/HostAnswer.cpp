#include "discovery/HostAnswer.h"

#include "text/Utf8.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace discovery {

namespace {

namespace http = boost::beast::http;

constexpr std::size_t kMaxTextChars = 80;
constexpr std::size_t kMaxJsonKeys = 12;

// Valid UTF-8 on one line: controls become blanks, runs of blanks one blank,
// and anything longer than maxChars code points is cut with "...".
std::string cleanText(std::string_view bytes, std::size_t maxChars = kMaxTextChars)
{
    const std::string decoded = text::decodeUtf8Lossy(bytes);
    std::string out;
    std::size_t chars = 0;
    for (std::size_t at = 0; at < decoded.size();) {
        const std::size_t length = text::utf8SequenceAt(decoded, at).length;
        const unsigned char c = static_cast<unsigned char>(decoded[at]);
        const bool blank = length == 1 && (c <= 0x20 || c == 0x7F);
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            if (chars == maxChars) {
                out += "...";
                return out;
            }
            out.append(decoded, at, length);
            ++chars;
        }
        at += length;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string lowercase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// "HTTP/1.1 404 Not Found": the status code, or 0 when the line is no status line.
int statusOf(std::string_view line)
{
    const auto digit = [&line](std::size_t i) { return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); };
    if (line.substr(0, 5) != "HTTP/" || !digit(5) || line.size() < 12 || line[6] != '.' || !digit(7) ||
        line[8] != ' ' || !digit(9) || !digit(10) || !digit(11)) {
        return 0;
    }
    if (line.size() > 12 && line[12] != ' ') return 0;
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

std::string replaceEntities(std::string text)
{
    static const std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    for (const auto& [entity, character] : kEntities) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + character.size()))
            text.replace(at, entity.size(), character);
    }
    return text;
}

// The text of the first <title> element; a page cut off inside it gives what came.
std::string htmlTitle(std::string_view body)
{
    const std::string lower = lowercase(body);
    const std::size_t open = lower.find("<title");
    if (open == std::string::npos) return {};
    const std::size_t start = lower.find('>', open);
    if (start == std::string::npos) return {};
    const std::size_t end = lower.find("</title", start);
    const std::string_view inner =
        body.substr(start + 1, end == std::string::npos ? std::string_view::npos : end - start - 1);
    return cleanText(replaceEntities(std::string(inner)));
}

// Records the names of the top-level object's members and stops at the
// first error, which is where an answer cut off at the read limit ends.
class TopLevelKeys : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::string> keys;

    bool null() override { return started(); }
    bool boolean(bool) override { return started(); }
    bool number_integer(number_integer_t) override { return started(); }
    bool number_unsigned(number_unsigned_t) override { return started(); }
    bool number_float(number_float_t, const string_t&) override { return started(); }
    bool string(string_t&) override { return started(); }
    bool binary(binary_t&) override { return started(); }
    bool start_object(std::size_t) override
    {
        if (depth_ == 0) topIsObject_ = true;
        ++depth_;
        return true;
    }
    bool key(string_t& name) override
    {
        if (depth_ == 1 && topIsObject_) keys.push_back(cleanText(name));
        return keys.size() <= kMaxJsonKeys;
    }
    bool end_object() override { return --depth_ > 0; }
    bool start_array(std::size_t) override
    {
        ++depth_;
        return true;
    }
    bool end_array() override { return --depth_ > 0; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A bare value at the top has no keys; stop there.
    bool started() const { return depth_ > 0; }
    int depth_ = 0;
    bool topIsObject_ = false;
};

std::vector<std::string> jsonKeys(std::string_view body)
{
    TopLevelKeys keys;
    nlohmann::json::sax_parse(body, &keys, nlohmann::json::input_format_t::json, false);
    return std::move(keys.keys);
}

bool looksLikeJson(std::string_view contentType, std::string_view body)
{
    if (lowercase(contentType).find("json") != std::string::npos) return true;
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '{';
}

}  // namespace

HostAnswer readHostAnswer(std::string_view bytes)
{
    HostAnswer answer;
    const std::string_view firstLine = bytes.substr(0, bytes.find_first_of("\r\n"));
    answer.status = statusOf(firstLine);
    if (answer.status == 0) return answer;
    answer.kind = AnswerKind::Http;
    answer.statusLine = cleanText(firstLine);

    // Headers and body through Beast's parser, which also undoes chunking;
    // a header it refuses still leaves the status line.
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = 0;
    while (used < bytes.size() && !parser.is_done()) {
        const std::size_t taken = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        used += taken;
        if (ec || taken == 0) break;
    }
    if (!parser.is_header_done()) return answer;
    const auto& message = parser.get();
    const auto field = [&message](http::field name) {
        const auto value = message[name];
        return std::string_view(value.data(), value.size());
    };
    answer.server = cleanText(field(http::field::server));
    const std::string_view contentType = field(http::field::content_type);
    const std::string& body = message.body();
    if (looksLikeJson(contentType, body)) answer.jsonKeys = jsonKeys(body);
    else answer.title = htmlTitle(body);
    return answer;
}

std::string describeAnswer(const HostAnswer& answer, Wording wording)
{
    const bool chinese = wording == Wording::Chinese;
    if (answer.kind == AnswerKind::Open) return chinese ? "端口开放，没有 HTTP 回答" : "open, no HTTP answer";
    const std::string comma = chinese ? "，" : ", ";
    std::string line = "HTTP " + std::to_string(answer.status);
    if (!answer.server.empty()) line += comma + (chinese ? "服务器：" : "Server: ") + answer.server;
    if (!answer.title.empty()) line += comma + (chinese ? "标题：" : "title: ") + answer.title;
    if (!answer.jsonKeys.empty()) {
        line += comma + (chinese ? "JSON：" : "JSON:");
        for (std::size_t i = 0; i < answer.jsonKeys.size() && i < kMaxJsonKeys; ++i)
            line += (i == 0 ? (chinese ? "" : " ") : ", ") + answer.jsonKeys[i];
        if (answer.jsonKeys.size() > kMaxJsonKeys) line += ", ...";
    }
    return line;
}

}  // namespace discovery
