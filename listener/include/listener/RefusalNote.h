#pragma once
// What the receiver refused from one sender, in a few words for a person
// wondering why its callback never came.

#include "listener/CallbackTable.h"

#include <string>

namespace listener {

// "12 requests from this address refused: 503 memory budget"; several kinds
// with their counts: "... refused: 503 memory budget (12), 408 body too slow
// (2)". Empty when nothing was refused (see CallbackTable::refuse).
std::string refusalNote(const SenderRecord& record);
// The same for the site window: "本机拒绝了此地址的 12 个请求：503 本机接收内存已满".
std::string refusalNoteInChinese(const SenderRecord& record);

}  // namespace listener
