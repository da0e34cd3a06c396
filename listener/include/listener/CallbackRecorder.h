#pragma once
// What the receiver does with each callback: count it in the table, save its
// body when asked, and hand its console line to the output, one line at a
// time. Refused requests are counted too, with a line now and then.

#include "listener/BodySaver.h"
#include "listener/Callback.h"
#include "listener/CallbackTable.h"
#include "listener/RefusalLog.h"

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
    // Called with the line of a refused request (see RefusalLog for how
    // often); never at the same time as the other outputs.
    using RefusalOutput = std::function<void(const std::string& line)>;

    // `saver` may be null (bodies are not kept); `lines` may be empty (no
    // lines are made).
    CallbackRecorder(CallbackTable& table, BodySaver* saver, LineOutput lines, WarningOutput warnings,
                     RefusalOutput refusalLines = {});

    void record(Callback&& callback);
    void refuse(const Refusal& refusal);

    const RefusalLog& refusals() const { return refusals_; }

private:
    CallbackTable& table_;
    BodySaver* saver_;
    LineOutput lines_;
    WarningOutput warnings_;
    RefusalOutput refusalLines_;
    RefusalLog refusals_;
    std::mutex outputMutex_;
};

}  // namespace listener
