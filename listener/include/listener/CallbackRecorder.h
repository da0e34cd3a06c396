#pragma once
// What the receiver does with each callback: count it in the table, save its
// body when asked, and hand its console line to the output, one line at a
// time.

#include "listener/BodySaver.h"
#include "listener/Callback.h"
#include "listener/CallbackTable.h"

#include <functional>
#include <mutex>
#include <string>

namespace listener {

class CallbackRecorder {
public:
    // Called with one formatted line (no line break) and what the callback
    // changed in the table; never twice at the same time.
    using LineOutput = std::function<void(const std::string& line, const CallbackTable::Arrival& arrival)>;
    // Called with a warning, e.g. a body that could not be saved.
    using WarningOutput = std::function<void(const std::string& text)>;

    // `saver` may be null (bodies are not kept); `lines` may be empty (no
    // lines are made).
    CallbackRecorder(CallbackTable& table, BodySaver* saver, LineOutput lines, WarningOutput warnings);

    void record(Callback&& callback);

private:
    CallbackTable& table_;
    BodySaver* saver_;
    LineOutput lines_;
    WarningOutput warnings_;
    std::mutex outputMutex_;
};

}  // namespace listener
