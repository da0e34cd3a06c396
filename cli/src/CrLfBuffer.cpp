#include "cli/CrLfBuffer.h"

namespace cli {

bool CrLfBuffer::put(char c)
{
    if (c == '\n' && !afterCr_ && traits_type::eq_int_type(target_->sputc('\r'), traits_type::eof())) return false;
    afterCr_ = c == '\r';
    return !traits_type::eq_int_type(target_->sputc(c), traits_type::eof());
}

CrLfBuffer::int_type CrLfBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

std::streamsize CrLfBuffer::xsputn(const char* text, std::streamsize count)
{
    // Runs without a line feed go through in one piece.
    std::streamsize done = 0;
    while (done < count) {
        std::streamsize run = 0;
        while (done + run < count && text[done + run] != '\n') ++run;
        if (run > 0) {
            const std::streamsize written = target_->sputn(text + done, run);
            if (written > 0) afterCr_ = text[done + written - 1] == '\r';
            done += written;
            if (written < run) return done;
        }
        if (done < count) {
            if (!put('\n')) return done;
            ++done;
        }
    }
    return done;
}

int CrLfBuffer::sync()
{
    return target_->pubsync();
}

}  // namespace cli
