/*
 * Keeps the last reported call for each BBS log and node in a file of fixed-size records.
 * reportedCallOf builds the call, wasReported looks it up, and recordReportedCall stores it after
 * a report. encodeReportedCall and decodeReportedCall turn a call into record bytes and back, with
 * a signature and a CRC that are tested on reading. File errors come back through lastFileError,
 * outside the SharedFile object.
 */
#include "run/reported_calls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/coding.h"
#include "shared/crc32.h"
#include "shared/shared_file.h"

namespace kelto {
namespace {

constexpr uint8_t kSignature[4] = {'K', 'R', 'C', '1'};

// A length-prefixed text: a length byte, then `width` bytes.
struct Field {
  size_t offset;
  size_t width;
};
// The fields lie end to end, each one length byte plus its width: the log takes 4 to 259 (1 + 255
// bytes), the node starts at 260, and the caller ends at 379, just before the check. 380 and 4
// check bytes make the 384 of kReportedCallSize, so a changed width moves the offsets behind it.
constexpr Field kLogField{4, ReportedCall::kLogWidth};
constexpr Field kNodeField{260, ReportedCall::kNodeWidth};
constexpr Field kDateField{276, ReportedCall::kDateWidth};
constexpr Field kTimeField{292, ReportedCall::kTimeWidth};
constexpr Field kCallerField{308, ReportedCall::kCallerWidth};
constexpr size_t kCheckOffset = 380;  // CRC-32 of the bytes before it

// Records read at once.
constexpr uint16_t kBlockRecords = 100;

void putField(uint8_t* record, Field field, const ShortText& text) {
  // The cut keeps a long text out of the next field, and with widths of 255 or less the size fits
  // its byte.
  const std::string_view kept = text.view().substr(0, field.width);
  record[field.offset] = static_cast<uint8_t>(kept.size());
  std::memcpy(record + field.offset + 1, kept.data(), kept.size());
}

ShortText getField(const uint8_t* record, Field field) {
  // A length byte larger than the width is held to the width, so the read stays in the field.
  const size_t length = std::min<size_t>(record[field.offset], field.width);
  return std::string_view(reinterpret_cast<const char*>(record + field.offset + 1), length);
}

uint32_t checkOf(const uint8_t* record) {
  return crc32Bytes(std::string_view(reinterpret_cast<const char*>(record), kCheckOffset));
}

bool sameLogAndNode(const ReportedCall& a, const ReportedCall& b) {
  return a.logPath == b.logPath && a.nodeId == b.nodeId;
}

ShortText recordsPath(const RunEnvironment& environment) {
  return environment.programDir + kReportedCallsName;
}

// The whole records of the open file, from its start. Sets lastFileError.
bool readRecords(SharedFile& file, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!seekFile(file, 0)) return false;
  // 100 * 384 = 38400 bytes, which fits the 16-bit count of one read; a block of more than 170
  // records would not.
  std::vector<uint8_t> block(kBlockRecords * kReportedCallSize);
  for (;;) {
    uint16_t got = 0;
    if (!readBlockShared(file, block.data(), static_cast<uint16_t>(block.size()), got)) {
      return false;
    }
    bytes.insert(bytes.end(), block.begin(), block.begin() + got);
    if (got < block.size()) break;
  }
  // Drops the start of a record cut short at the end: of 1000 bytes, 768 stay.
  bytes.resize(bytes.size() - bytes.size() % kReportedCallSize);
  return true;
}

// The index of the sound record of the call's log and node; -1 when none.
long findRecord(const std::vector<uint8_t>& bytes, const ReportedCall& call,
                std::optional<ReportedCall>* found) {
  for (size_t at = 0; at < bytes.size(); at += kReportedCallSize) {
    std::optional<ReportedCall> record = decodeReportedCall(bytes.data() + at);
    if (record && sameLogAndNode(*record, call)) {
      if (found) *found = record;
      return static_cast<long>(at / kReportedCallSize);
    }
  }
  return -1;
}

}  // namespace

ReportedCall reportedCallOf(Files& files, const RaConfig& raConfig,
                            const RunEnvironment& environment, const CallerSession& session) {
  ReportedCall call;
  Result<std::string> host = files.resolve(raConfig.logPath);
  call.logPath = host.ok() ? ShortText(*host) : raConfig.logPath;
  // The texts are cut here to the widths of the record, because wasReported compares this call
  // with a decoded one; an uncut long name would never equal its own record.
  call.nodeId = environment.nodeId.cut(ReportedCall::kNodeWidth);
  call.date = session.sessionDate.cut(ReportedCall::kDateWidth);
  call.time = session.sessionTime.cut(ReportedCall::kTimeWidth);
  call.caller = session.callerName.cut(ReportedCall::kCallerWidth);
  call.logPath = call.logPath.cut(ReportedCall::kLogWidth);
  return call;
}

std::array<uint8_t, kReportedCallSize> encodeReportedCall(const ReportedCall& call) {
  std::array<uint8_t, kReportedCallSize> record{};
  std::memcpy(record.data(), kSignature, sizeof kSignature);
  putField(record.data(), kLogField, call.logPath);
  putField(record.data(), kNodeField, call.nodeId);
  putField(record.data(), kDateField, call.date);
  putField(record.data(), kTimeField, call.time);
  putField(record.data(), kCallerField, call.caller);
  // Comes last, since the check covers the bytes filled in above.
  putLe32(record.data() + kCheckOffset, checkOf(record.data()));
  return record;
}

std::optional<ReportedCall> decodeReportedCall(const uint8_t* record) {
  if (std::memcmp(record, kSignature, sizeof kSignature) != 0) return std::nullopt;
  if (getLe32(record + kCheckOffset) != checkOf(record)) return std::nullopt;
  ReportedCall call;
  call.logPath = getField(record, kLogField);
  call.nodeId = getField(record, kNodeField);
  call.date = getField(record, kDateField);
  call.time = getField(record, kTimeField);
  call.caller = getField(record, kCallerField);
  return call;
}

bool wasReported(Platform& platform, const RunEnvironment& environment,
                 const ReportedCall& call) {
  SharedFile file(platform);
  setOpenMode(ModeReadDenyNone);
  if (!assignFile(file, recordsPath(environment)) || !openShared(file)) {
    clearFileError();
    return false;
  }
  std::vector<uint8_t> bytes;
  std::optional<ReportedCall> found;
  const bool read = readRecords(file, bytes);
  closeShared(file);
  clearFileError();
  // `found` is set only when findRecord returns an index, so the order of the tests guards *found.
  // The log and node match by then, and the comparison decides on date, time and caller.
  return read && findRecord(bytes, call, &found) >= 0 && *found == call;
}

Status recordReportedCall(Platform& platform, const RunEnvironment& environment,
                          const ReportedCall& call) {
  SharedFile file(platform);
  if (!assignFile(file, recordsPath(environment)) ||
      !openOrCreateShared(file, kReportedCallSize)) {
    return Status(lastFileError());
  }
  if (const uint16_t locked = lockRegionWaiting(file, kReportedCallsLockOffset, 1)) {
    closeShared(file);
    return Status(locked);
  }
  // Under the lock: another node's new record is in the file by now, and
  // this one goes into its own place or behind every whole record.
  std::vector<uint8_t> bytes;
  uint16_t failure = 0;
  if (!readRecords(file, bytes)) {
    failure = lastFileError();
  } else {
    long slot = findRecord(bytes, call, nullptr);
    // With three whole records the new one gets slot 3, at offset 1152, and so overwrites an
    // incomplete tail.
    if (slot < 0) slot = static_cast<long>(bytes.size() / kReportedCallSize);
    const auto record = encodeReportedCall(call);
    if (!seekFile(file, static_cast<uint32_t>(slot) * kReportedCallSize) ||
        !writeBlockShared(file, record.data(), kReportedCallSize)) {
      failure = lastFileError();
    }
  }
  // Reached whether the steps above worked or not, so the lock is released on both paths. The
  // first failure is the one returned; an error on closing counts only when nothing failed before.
  unlockRegion(file, kReportedCallsLockOffset, 1);
  if (!closeShared(file) && failure == 0) failure = lastFileError();
  return Status(failure);
}

}  // namespace kelto
