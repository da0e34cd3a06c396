#include "commands/LogAndKeys.h"

namespace commands {

bool clearShowsMessage(const std::string& logText)
{
    // Every entry ends with a line break, so a log with anything in it is not empty.
    return logText.empty();
}

bool intervalKeyAccepted(char16_t typed)
{
    constexpr char16_t backspace = 8;
    return typed == backspace || (typed >= u'0' && typed <= u'9');
}

}  // namespace commands
