#include "SecretArguments.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cli {

namespace {

// Every option of any subcommand whose value is a password.
constexpr std::array<std::string_view, 2> kSecretOptions{"--pass", "--new-pass"};

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// Characters the parser puts around an argument it quotes.
bool isBoundary(char c)
{
    return std::string_view(" \t\r\n'\"=,:;[]{}()").find(c) != std::string_view::npos;
}

}  // namespace

SecretArguments::SecretArguments(const std::vector<std::string>& args)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::size_t next = i + 1;
        bool secret = false;
        for (std::string_view option : kSecretOptions) {
            const std::string_view arg = args[i];
            if (arg == option) {
                // The parser takes the next argument as the value unless it
                // is another long option ("-s3cret" is a password).
                if (next < args.size() && !startsWith(args[next], "--")) secrets_.push_back(args[next++]);
                secret = true;
            } else if (startsWith(arg, option) && arg.size() > option.size() && arg[option.size()] == '=') {
                secrets_.emplace_back(arg.substr(option.size() + 1));
                secret = true;
            }
        }
        if (!secret) continue;
        // Words after the value that are no option belong to a password
        // with blanks that was typed without quotes.
        while (next < args.size() && !startsWith(args[next], "-")) secrets_.push_back(args[next++]);
        i = next - 1;
    }
    secrets_.erase(std::remove(secrets_.begin(), secrets_.end(), std::string()), secrets_.end());
    // The longer first, so that a password holding another is masked whole.
    std::sort(secrets_.begin(), secrets_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretArguments::masked(std::string message) const
{
    static const std::string kMask = "***";
    for (const std::string& secret : secrets_) {
        for (std::size_t at = message.find(secret); at != std::string::npos; at = message.find(secret, at)) {
            const std::size_t end = at + secret.size();
            const bool whole = (at == 0 || isBoundary(message[at - 1])) &&
                               (end == message.size() || isBoundary(message[end]));
            if (!whole) {
                ++at;
                continue;
            }
            message.replace(at, secret.size(), kMask);
            at += kMask.size();
        }
    }
    return message;
}

}  // namespace cli
