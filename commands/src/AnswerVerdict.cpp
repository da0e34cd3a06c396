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
    // Two complete "success" members that say different things.
    bool conflicting() const { return conflicting_; }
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
        if (pending_) {
            if (committed_ != Success::Absent && committed_ != *pending_) conflicting_ = true;
            committed_ = *pending_;
        }
        pending_.reset();
    }

    std::size_t depth_ = 0;
    bool started_ = false;
    bool closed_ = false;
    std::string key_;
    std::optional<Success> pending_;
    Success committed_ = Success::Absent;
    bool conflicting_ = false;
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

// The verdict of the text alone.
AnswerVerdict judgeText(const std::string& responseText)
{
    if (responseText.empty()) return {Verdict::Failed, {}, Doubt::None};

    TopLevelMembers strict;
    if (json::sax_parse(responseText, &strict, json::input_format_t::json, /*strict=*/true) &&
        strict.objectClosed()) {
        if (strict.conflicting()) return {Verdict::Unconfirmed, {}, Doubt::ConflictingSuccess};
        switch (strict.success()) {
        case TopLevelMembers::Success::True: return {Verdict::Ok, {}, Doubt::None};
        case TopLevelMembers::Success::Refusal: return {Verdict::Refused, strict.message(), Doubt::None};
        default: return {Verdict::Unconfirmed, {}, Doubt::NoVerdict};
        }
    }

    // Not well-formed: only a refusal is believed, never a success.
    TopLevelMembers lenient;
    json::sax_parse(mendedJson(responseText), &lenient, json::input_format_t::json, /*strict=*/false);
    if (lenient.conflicting()) return {Verdict::Unconfirmed, {}, Doubt::ConflictingSuccess};
    if (lenient.success() == TopLevelMembers::Success::Refusal) {
        return {Verdict::Refused, lenient.message(), Doubt::None};
    }
    return {Verdict::Unconfirmed, {}, Doubt::NoVerdict};
}

}  // namespace

std::string_view doubtText(Doubt doubt)
{
    switch (doubt) {
    case Doubt::None: break;
    case Doubt::NoVerdict: return "the answer does not say whether the setting took";
    case Doubt::ConflictingSuccess: return "the answer says both that the setting took and that it did not";
    case Doubt::AnswerTooLong: return device::answerDoubtText(device::AnswerDoubt::TooLong);
    case Doubt::AnswerCutShort: return device::answerDoubtText(device::AnswerDoubt::CutShort);
    case Doubt::AnswerCompressed: return device::answerDoubtText(device::AnswerDoubt::Compressed);
    }
    return {};
}

AnswerVerdict judgeAnswer(const std::string& responseText, device::AnswerDoubt answerDoubt)
{
    AnswerVerdict answer = judgeText(responseText);
    switch (answerDoubt) {
    case device::AnswerDoubt::None: break;
    // What was read of these is not the answer the terminal gave.
    case device::AnswerDoubt::TooLong: return {Verdict::Unconfirmed, {}, Doubt::AnswerTooLong};
    case device::AnswerDoubt::Compressed: return {Verdict::Unconfirmed, {}, Doubt::AnswerCompressed};
    // A refusal is read from a cut body as from any other; nothing else is.
    case device::AnswerDoubt::CutShort:
        if (answer.verdict != Verdict::Refused) return {Verdict::Unconfirmed, {}, Doubt::AnswerCutShort};
        break;
    }
    return answer;
}

}  // namespace commands
