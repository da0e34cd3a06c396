#include "listener/CallbackTable.h"

#include "listener/CallbackLine.h"

#include "device/DeviceAddress.h"

#include <algorithm>

namespace listener {

namespace {

// Paths are kept escaped: they go to the console and the report.
constexpr std::size_t kPathLength = 200;

}  // namespace

std::string targetPath(const std::string& target) { return target.substr(0, target.find('?')); }

// Read as the device client reads a terminal's address, so a list's
// "192.168.1.021" is the sender 192.168.1.21.
std::string canonicalAddress(const std::string& text) {
    const device::DeviceAddressReading reading = device::readDeviceAddress(text);
    return reading.address && reading.address->kind != device::AddressKind::HostName ? reading.address->canonical
                                                                                       : text;
}

CallbackTable::CallbackTable(const std::vector<ExpectedTerminal>& expected) {
    for (const ExpectedTerminal& terminal : expected) {
        const std::string ip = canonicalAddress(terminal.ip);
        if (index_.count(ip) != 0) continue;
        SenderRecord record;
        record.ip = ip;
        record.name = terminal.name;
        record.expected = true;
        index_.emplace(ip, records_.size());
        records_.push_back(std::move(record));
    }
    expected_ = records_.size();
}

CallbackTable::Arrival CallbackTable::record(const std::string& senderIp, Clock::time_point at,
                                             std::string_view target) {
    const std::string ip = canonicalAddress(senderIp);
    std::string path = escapeText(targetPath(std::string(target)), kPathLength);

    std::lock_guard lock(mutex_);
    SenderRecord& record = recordOf(ip);

    Arrival arrival;
    if (record.count == 0) {
        record.first = at;
        record.firstPath = path;
        if (record.expected) {
            ++arrived_;
            arrival.firstFromExpected = true;
        }
    }
    ++record.count;
    record.last = at;

    auto samePath = [&](const auto& entry) { return entry.first == path; };
    auto entry = std::find_if(record.paths.begin(), record.paths.end(), samePath);
    if (entry == record.paths.end()) {
        if (record.paths.size() >= kMaxPathsPerSender) {
            path = std::string(kOtherPaths);
            entry = std::find_if(record.paths.begin(), record.paths.end(), samePath);
        }
        if (entry == record.paths.end()) {
            record.paths.emplace_back(std::move(path), 0);
            entry = record.paths.end() - 1;
        }
    }
    ++entry->second;

    arrival.name = record.name;
    arrival.arrived = arrived_;
    arrival.expected = expected_;
    return arrival;
}

void CallbackTable::refuse(const Refusal& refusal) {
    const std::string ip = canonicalAddress(refusal.senderIp);
    std::lock_guard lock(mutex_);
    SenderRecord& record = recordOf(ip);
    ++record.refused;
    auto tally = std::find_if(record.refusals.begin(), record.refusals.end(), [&](const RefusalTally& one) {
        return one.status == refusal.status && one.cause == refusal.cause;
    });
    if (tally == record.refusals.end()) tally = record.refusals.insert(tally, {refusal.status, refusal.cause, 0});
    ++tally->count;
}

SenderRecord& CallbackTable::recordOf(const std::string& ip) {
    auto found = index_.find(ip);
    if (found == index_.end()) {
        SenderRecord record;
        record.ip = ip;
        found = index_.emplace(ip, records_.size()).first;
        records_.push_back(std::move(record));
    }
    return records_[found->second];
}

std::size_t CallbackTable::expectedCount() const {
    std::lock_guard lock(mutex_);
    return expected_;
}

std::size_t CallbackTable::arrivedCount() const {
    std::lock_guard lock(mutex_);
    return arrived_;
}

std::vector<SenderRecord> CallbackTable::rows() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<SenderRecord> CallbackTable::missing() const {
    std::lock_guard lock(mutex_);
    std::vector<SenderRecord> result;
    for (std::size_t i = 0; i < expected_; ++i) {
        if (records_[i].count == 0) result.push_back(records_[i]);
    }
    return result;
}

std::optional<SenderRecord> CallbackTable::find(const std::string& ip) const {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(canonicalAddress(ip));
    if (found == index_.end()) return std::nullopt;
    return records_[found->second];
}

}  // namespace listener
