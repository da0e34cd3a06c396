#include "listener/CallbackRecorder.h"

#include "listener/CallbackLine.h"

#include <utility>

namespace listener {

CallbackRecorder::CallbackRecorder(CallbackTable& table, BodySaver* saver, LineOutput lines,
                                   WarningOutput warnings, RefusalOutput refusalLines)
    : table_(table),
      saver_(saver),
      lines_(std::move(lines)),
      warnings_(std::move(warnings)),
      refusalLines_(std::move(refusalLines)) {}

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

void CallbackRecorder::refuse(const Refusal& refusal) {
    std::lock_guard lock(outputMutex_);
    const std::optional<std::uint64_t> notShownBefore = refusals_.note(refusal);
    if (!notShownBefore || !refusalLines_) return;
    const std::optional<SenderRecord> sender = table_.find(refusal.senderIp);
    refusalLines_(formatRefusalLine(refusal, sender ? sender->name : std::string(), *notShownBefore));
}

}  // namespace listener
