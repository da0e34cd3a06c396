/*
 * Sums up one sender's refusals in a sentence, in English or in Chinese. Both versions share
 * tallyText and differ in the function they pass it for naming a cause; a record without refusals
 * gives empty text.
 */
#include "listener/RefusalNote.h"

#include <string_view>

namespace listener {

namespace {

std::string_view causeInChinese(RefusalCause cause) {
    switch (cause) {
    case RefusalCause::Malformed: return "请求格式错误";
    case RefusalCause::TooSlow: return "请求内容发送过慢";
    case RefusalCause::BodyTooLarge: return "请求内容过大";
    case RefusalCause::HeaderTooLarge: return "请求头过大";
    case RefusalCause::UnknownCoding: return "传输编码不受支持";
    case RefusalCause::MemoryBudget: return "本机接收内存已满";
    case RefusalCause::OutOfMemory: return "本机内存不足";
    case RefusalCause::TooManyConnections: return "本机连接数已满";
    }
    return "已拒绝";
}

// "503 memory budget", or "503 memory budget (12), 408 body too slow (2)".
std::string tallyText(const SenderRecord& record, std::string_view (*causeText)(RefusalCause)) {
    std::string text;
    for (const RefusalTally& tally : record.refusals) {
        if (!text.empty()) text += ", ";
        text += std::to_string(tally.status) + " " + std::string(causeText(tally.cause));
        // With a single tally the count would only repeat the total that the sentence around it
        // already gives. Two tallies of 12 and 2 need theirs, to show how the total of 14 divides.
        if (record.refusals.size() > 1) text += " (" + std::to_string(tally.count) + ")";
    }
    return text;
}

}  // namespace

std::string refusalNote(const SenderRecord& record) {
    if (record.refused == 0) return {};
    return std::to_string(record.refused) + (record.refused == 1 ? " request" : " requests") +
           " from this address refused: " + tallyText(record, refusalCauseText);
}

std::string refusalNoteInChinese(const SenderRecord& record) {
    if (record.refused == 0) return {};
    return "本机拒绝了此地址的 " + std::to_string(record.refused) + " 个请求：" + tallyText(record, causeInChinese);
}

}  // namespace listener
