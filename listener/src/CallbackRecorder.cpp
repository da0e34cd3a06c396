#include "listener/CallbackRecorder.h"

#include "listener/CallbackLine.h"

#include <utility>

namespace listener {

CallbackRecorder::CallbackRecorder(CallbackTable& table, BodySaver* saver, LineOutput lines,
                                   WarningOutput warnings)
    : table_(table), saver_(saver), lines_(std::move(lines)), warnings_(std::move(warnings)) {}

void CallbackRecorder::record(Callback&& callback) {
    // The slow parts first; counting and output together, so that the
    // arrival counts reach the output in order.
    SaveOutcome saved;
    if (saver_ != nullptr) saved = saver_->save(callback.received, callback.senderIp, callback.body);
    const std::string preview = lines_ ? previewBody(callback.body) : std::string();

    std::lock_guard lock(outputMutex_);
    const CallbackTable::Arrival arrival = table_.record(callback.senderIp, callback.received, callback.target);
    if (saved.failed && warnings_) warnings_(saved.errorText);
    if (lines_) lines_(formatCallbackLine(callback, arrival.name, preview), arrival);
}

}  // namespace listener
