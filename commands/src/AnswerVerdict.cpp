// The verdict of a terminal's answer. Only a well-formed JSON object whose
// "success" is true counts as ok; a refusal is also read from a body with the
// small faults terminals' firmware makes, since reporting one as anything
// better than a refusal would hide a setting that did not take.

#include "commands/SettingCommands.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

namespace {

using json = nlohmann::json;

// What the top-level object says, collected from the parser's events; the
// body is never built as a document.
class TopLevelMembers : public nlohmann::json_sax<json> {
public:
    enum class Success { Absent, True, Refusal, Other };

    // "success" as of the last member known to be complete: one followed by
    // another member or by the end of the object, so a body cut off inside
    // the value ("fals") says nothing.
    Success success() const { return committed_; }
    bool objectClosed() const { return closed_; }
    // The terminal's "msg", or else its "message".
    std::string message() const { return !msg_.empty() ? msg_ : message_; }

    bool null() override { return scalar(Success::Other); }
    bool boolean(bool value) override { return scalar(value ? Success::True : Success::Refusal); }
    bool number_integer(number_integer_t value) override
    {
        return scalar(value == 0 ? Success::Refusal : Success::Other);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar(value == 0 ? Success::Refusal : Success::Other);
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(Success::Other); }
    bool string(string_t& value) override
    {
        if (depth_ == 1 && key_ == "msg") msg_ = value;
        if (depth_ == 1 && key_ == "message") message_ = value;
        return scalar(value == "false" ? Success::Refusal : Success::Other);
    }
    bool binary(binary_t&) override { return scalar(Success::Other); }

    bool start_object(std::size_t) override
    {
        // Only an object at the top counts; an array or a value stops here.
        if (depth_ == 0 && started_) return false;
        if (depth_ == 0) started_ = true;
        return container();
    }
    bool start_array(std::size_t) override
    {
        if (depth_ == 0) return false;
        return container();
    }
    bool key(string_t& value) override
    {
        if (depth_ == 1) {
            commit();
            key_ = value;
        }
        return true;
    }
    bool end_object() override
    {
        if (--depth_ == 0) {
            commit();
            closed_ = true;
        }
        return true;
    }
    bool end_array() override
    {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool scalar(Success kind)
    {
        if (depth_ == 0) return false;
        if (depth_ == 1 && key_ == "success") pending_ = kind;
        return true;
    }
    bool container()
    {
        if (depth_ == 1 && key_ == "success") pending_ = Success::Other;
        ++depth_;
        return true;
    }
    void commit()
    {
        if (pending_) committed_ = *pending_;
        pending_.reset();
    }

    std::size_t depth_ = 0;
    bool started_ = false;
    bool closed_ = false;
    std::string key_;
    std::optional<Success> pending_;
    Success committed_ = Success::Absent;
    std::string msg_;
    std::string message_;
};

// The faults a lenient reading forgives: raw control characters inside
// strings are escaped, and commas right before a closing bracket dropped.
// Text after the first value is left to the parser, which then stops there.
std::string mendedJson(std::string_view body)
{
    std::string mended;
    mended.reserve(body.size());
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                mended += escape;
                continue;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == ',') {
            const std::size_t next = body.find_first_not_of(" \t\r\n", i + 1);
            if (next != std::string_view::npos && (body[next] == '}' || body[next] == ']')) continue;
        }
        mended += c;
    }
    return mended;
}

}  // namespace

AnswerVerdict judgeAnswer(const std::string& responseText)
{
    if (responseText.empty()) return {Verdict::Failed, {}};

    TopLevelMembers strict;
    if (json::sax_parse(responseText, &strict, json::input_format_t::json, /*strict=*/true) &&
        strict.objectClosed()) {
        switch (strict.success()) {
        case TopLevelMembers::Success::True: return {Verdict::Ok, {}};
        case TopLevelMembers::Success::Refusal: return {Verdict::Refused, strict.message()};
        default: return {Verdict::Unconfirmed, {}};
        }
    }

    // Not well-formed: only a refusal is believed, never a success.
    TopLevelMembers lenient;
    json::sax_parse(mendedJson(responseText), &lenient, json::input_format_t::json, /*strict=*/false);
    if (lenient.success() == TopLevelMembers::Success::Refusal) {
        return {Verdict::Refused, lenient.message()};
    }
    return {Verdict::Unconfirmed, {}};
}

}  // namespace commands
