#pragma once
// The report of a listening run: UTF-8 CSV with a byte order mark (so Excel
// shows Chinese names), one row per sender and per expected terminal, its
// cells safe to open in a spreadsheet.

#include "listener/CallbackTable.h"
#include "listener/RefusalLog.h"

#include <filesystem>
#include <string>
#include <vector>

namespace listener {

// The table's rows with their refused counts, then the senders that were
// only ever refused.
std::vector<SenderRecord> reportRows(const CallbackTable& table, const RefusalLog& refusals);

// Header "ip,name,first,last,count,refused,paths,expected" and one row per record;
// times as local "YYYY-MM-DD HH:MM:SS.mmm", paths as "/HeartBeat=12;/eventCallBack=1".
std::string formatCallbackReport(const std::vector<SenderRecord>& rows);

// Writes the report; an error text when it cannot.
std::string writeCallbackReport(const std::filesystem::path& file, const std::vector<SenderRecord>& rows);

}  // namespace listener
