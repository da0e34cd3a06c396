#pragma once
// The passwords on a command line, so that no message repeats one: the
// parser's errors quote the arguments they did not expect, and a password
// with a blank typed without quotes leaves its second word as one of them.

#include <string>
#include <vector>

namespace cli {

class SecretArguments {
public:
    // args[0] is the program name.
    explicit SecretArguments(const std::vector<std::string>& args);

    // `message` with every password shown as ***.
    std::string masked(std::string message) const;

private:
    std::vector<std::string> secrets_;
};

}  // namespace cli
