// Boost's assertions in the instrumented builds: each one aborts as it would
// without this handler, except the known false ones listed below, each with
// the reason it is false.

#include <boost/assert.hpp>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

struct KnownFalseAssertion {
    std::string_view fileEnd;
    std::string_view expression;
};

constexpr KnownFalseAssertion kKnownFalse[] = {
    // Beast before Boost 1.86 (boostorg/beast#2861): a final chunk that
    // arrives in pieces ("0\r\n", then "\r", then "\n") reaches the chunk
    // header parser with 4 bytes. The code after the assertion asks for more
    // bytes, which is right; only the assertion is wrong.
    {"beast/http/impl/basic_parser.ipp", "n >= 5"},
};

bool isKnownFalse(std::string_view expression, std::string_view file) {
    for (const KnownFalseAssertion& known : kKnownFalse) {
        if (expression == known.expression && file.ends_with(known.fileEnd)) return true;
    }
    return false;
}

[[noreturn]] void fail(const char* expression, const char* message, const char* function, const char* file,
                       long line) {
    std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed%s%s\n", file, line, function, expression,
                 message ? ": " : ".", message ? message : "");
    std::abort();
}

}  // namespace

namespace boost {

void assertion_failed(const char* expression, const char* function, const char* file, long line) {
    if (!isKnownFalse(expression, file)) fail(expression, nullptr, function, file, line);
}

void assertion_failed_msg(const char* expression, const char* message, const char* function, const char* file,
                          long line) {
    if (!isKnownFalse(expression, file)) fail(expression, message, function, file, line);
}

}  // namespace boost
