#pragma once
// Line ends on Windows: standard output and error run in binary mode, so a
// terminal's own CR LF passes unchanged, and this buffer in front of them
// writes each lone LF of ours as CR LF. Text mode would add a CR before every
// LF, CR LF included, and show CR CR LF.

#include <streambuf>

namespace cli {

class CrLfBuffer : public std::streambuf {
public:
    explicit CrLfBuffer(std::streambuf* target) : target_(target) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool put(char c);

    std::streambuf* target_;
    bool afterCr_ = false;  // the last character written was CR
};

}  // namespace cli
