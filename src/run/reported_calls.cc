#include "run/reported_calls.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shared/coding.h"
#include "shared/crc32.h"
#include "shared/failure_reason.h"
#include "shared/shared_file.h"
#include "shared/work_files.h"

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

ShortText programFile(const RunEnvironment& environment, std::string_view name) {
  return environment.programDir + name;
}

// The bytes of the lock file: the records lock, the kept-reports lock, and
// from kCallLockBase one byte per node and log, chosen by a CRC (two that
// share a byte only wait on each other).
constexpr uint32_t kRecordsLockOffset = 0;
constexpr uint32_t kKeptLockOffset = 1;
constexpr uint32_t kCallLockBase = 4096;
constexpr uint32_t kCallLockSpan = 1u << 30;

uint32_t callLockOffset(const ReportedCall& call) {
  const uint32_t crc =
      crc32Bytes(call.nodeId.view(), crc32Bytes("\n", crc32Bytes(call.logPath.view())));
  return kCallLockBase + crc % kCallLockSpan;
}

// Why the file's size makes it no record file of Kelto's; empty when it is
// one.
std::string sizeProblem(uint64_t size) {
  if (size > kMaxReportedCalls * kReportedCallSize) {
    return "larger than " + std::to_string(kMaxReportedCalls) + " records";
  }
  if (size % kReportedCallSize != 0) return "not a whole number of records";
  return {};
}

// The whole file open as `handle`, when its size is that of a record file;
// *problem says why not otherwise, and nothing is read. *whole: every byte
// the size promised came.
Status readRecords(Files& files, FileHandle handle, std::string* bytes, std::string* problem,
                   bool* whole = nullptr) {
  bytes->clear();
  problem->clear();
  const Result<uint64_t> size = files.size(handle);
  if (!size.ok()) return size.status();
  *problem = sizeProblem(*size);
  if (!problem->empty()) return Status();
  bytes->resize(*size);
  const Status result = readInto(files, handle, *bytes);
  if (whole) *whole = result.ok() && bytes->size() == *size;
  // A file that shrank meanwhile keeps its whole records.
  bytes->resize(bytes->size() - bytes->size() % kReportedCallSize);
  return result;
}

// readRecords of the file at `path`. A missing file is an empty one.
Status readRecordFile(Files& files, const ShortText& path, std::string* bytes,
                      std::string* problem) {
  bytes->clear();
  problem->clear();
  const Result<FileHandle> opened = files.open(path, kModeReadDenyNone);
  if (!opened.ok()) {
    return opened.code() == errc::kFileNotFound ? Status() : opened.status();
  }
  const Status result = readRecords(files, *opened, bytes, problem);
  files.close(*opened).ignore();
  return result;
}

// The sound records of the bytes, in order.
std::vector<ReportedCall> soundRecords(const std::string& bytes) {
  std::vector<ReportedCall> calls;
  for (size_t at = 0; at + kReportedCallSize <= bytes.size(); at += kReportedCallSize) {
    std::optional<ReportedCall> call =
        decodeReportedCall(reinterpret_cast<const uint8_t*>(bytes.data() + at));
    if (call) calls.push_back(std::move(*call));
  }
  return calls;
}

// Moves a damaged reported.dat aside under a name that says so; the line
// that tells it.
std::string setAsideDamaged(Files& files, const RunEnvironment& environment,
                            const std::string& problem) {
  const ShortText path = programFile(environment, kReportedCallsName);
  const std::string damaged = std::string(kReportedCallsName) + " is damaged (" + problem + ")";
  for (int attempt = 1; attempt <= 99; ++attempt) {
    const std::string name = std::string(kDamagedReportedCallsName) +
                             (attempt == 1 ? std::string() : std::to_string(attempt));
    const Status moved = files.rename(path, programFile(environment, name));
    if (moved.ok()) return damaged + ": moved aside as " + name + "; a new one is started";
    // 5: the name is taken; anything else, the next name meets as well.
    if (moved.code() != errc::kAccessDenied) {
      return damaged + " and could not be moved aside (" + failureWords(moved.code()) +
             "): it is passed over";
    }
  }
  return damaged + " and could not be moved aside: it is passed over";
}

// Work files in the program directory that runs killed between making and
// naming them left (only where files must have names to be made); under
// the records lock, nobody else makes one of them meanwhile.
void removeStaleWorkFiles(Platform& platform, const RunEnvironment& environment) {
  for (const std::string& name :
       staleWorkFiles(platform.files, platform.system, environment.programDir.view())) {
    platform.files.remove(programFile(environment, name)).ignore();
  }
}

// Writes `bytes` as the new file and puts it in reported.dat's place.
Status replaceRecordFile(Platform& platform, const RunEnvironment& environment,
                         const std::string& bytes) {
  Files& files = platform.files;
  const ShortText fresh = programFile(environment, kNewReportedCallsName);
  FileHandle handle = kNoHandle;
  const Result<std::string> work = files.createWorkFile(environment.programDir.view(), &handle);
  if (!work.ok()) return work.status();
  // Not committed before the rename: a power cut may cost the record (the
  // old file or an empty one comes back), and then a call is reported once
  // more, the safe side; a commit would double the cost of a whole run.
  Status result = writeAll(files, handle, bytes.data(), bytes.size());
  if (result.ok()) result = files.publish(handle, fresh.view());
  if (result.code() == errc::kFileExists) {
    // One left by a run that was killed before its replace; only the
    // holder of the records lock ever makes it.
    files.remove(fresh).ignore();
    result = files.publish(handle, fresh.view());
  }
  const Status closed = files.close(handle);
  if (result.ok()) result = closed;
  if (!work->empty()) removeStaleWorkFiles(platform, environment);
  if (!result.ok()) {
    if (!work->empty()) files.remove(*work).ignore();
    files.remove(fresh).ignore();
    return result;
  }
  // A rename over the old name: a reader meets the old file or the new
  // one. A symbolic link of that name is replaced, never written through.
  result = files.replace(fresh, programFile(environment, kReportedCallsName));
  if (!result.ok()) files.remove(fresh).ignore();
  return result;
}

// Writes the record of `call` through `handle` into reported.dat where it
// stands, at `offset`: the end of the file (`bytes`, as just read through
// the handle under the records lock) to add it, or the last record's place
// to renew it. One write of one whole record; every other record stays as
// it was, and a reader meets the old record or the new one, or one of
// neither that it passes over. On a failure the file is left as it was
// (a record cut short at the end is taken back) and the caller writes the
// whole file anew.
Status writeRecordInPlace(Files& files, FileHandle handle, const std::string& bytes,
                          uint64_t offset, const ReportedCall& call) {
  const Result<uint64_t> at = files.seek(handle, static_cast<int64_t>(offset), SeekFrom::kStart);
  if (!at.ok()) return at.status();
  const auto record = encodeReportedCall(call);
  const Status wrote = writeAll(files, handle, record.data(), record.size());
  if (!wrote.ok() && offset == bytes.size()) files.truncate(handle, bytes.size()).ignore();
  return wrote;
}

// Where the record of `call` can go into the file as it stands without
// changing the order of the others: the end, when the file holds no record
// of its log and node and has room; the last record's place, when that is
// the one. Empty when the whole file must be written anew.
std::optional<uint64_t> placeInPlace(const std::string& bytes, const ReportedCall& call) {
  const std::vector<ReportedCall> calls = soundRecords(bytes);
  const auto same = [&call](const ReportedCall& other) { return sameLogAndNode(other, call); };
  if (std::none_of(calls.begin(), calls.end(), same)) {
    if (bytes.size() / kReportedCallSize >= kMaxReportedCalls) return std::nullopt;
    return bytes.size();
  }
  const std::optional<ReportedCall> last = decodeReportedCall(
      reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size()) - kReportedCallSize);
  const bool lastIsOnly = last && same(*last) &&
                          std::count_if(calls.begin(), calls.end(), same) == 1;
  if (!lastIsOnly) return std::nullopt;
  return bytes.size() - kReportedCallSize;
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

ReportLocks::ReportLocks(Platform& platform, const ShortText& programDir)
    : path_(programDir + kReportLockName), file_(platform) {}

ReportLocks::~ReportLocks() {
  release(callOffset_, &callHeld_);
  release(kKeptLockOffset, &keptHeld_);
  release(kRecordsLockOffset, &recordsHeld_);
  if (file_.isOpen()) closeShared(file_);
  clearFileError();
}

uint16_t ReportLocks::openFile() {
  if (file_.isOpen()) return 0;
  if (!assignFile(file_, path_.view()) || !openOrCreateShared(file_, 1)) return lastFileError();
  return 0;
}

uint16_t ReportLocks::take(uint32_t offset, uint32_t tries, bool* held) {
  if (*held) return 0;
  if (const uint16_t opened = openFile()) return opened;
  const uint16_t locked = lockRegionWaitingFor(file_, offset, 1, tries);
  *held = locked == 0;
  return locked;
}

void ReportLocks::release(uint32_t offset, bool* held) {
  if (!*held) return;
  unlockRegion(file_, offset, 1);
  *held = false;
}

uint16_t ReportLocks::lockCall(const ReportedCall& call) {
  if (callHeld_) return 0;
  callOffset_ = callLockOffset(call);
  return take(callOffset_, kCallLockTries, &callHeld_);
}

uint16_t ReportLocks::lockKept() { return take(kKeptLockOffset, kKeptLockTries, &keptHeld_); }

uint16_t ReportLocks::lockRecords() {
  return take(kRecordsLockOffset, kRecordsLockTries, &recordsHeld_);
}

void ReportLocks::unlockKept() { release(kKeptLockOffset, &keptHeld_); }

void ReportLocks::unlockRecords() { release(kRecordsLockOffset, &recordsHeld_); }

ReportedLookup lookUpReportedCall(Platform& platform, ReportLocks& locks,
                                  const RunEnvironment& environment, const ReportedCall& call) {
  Files& files = platform.files;
  const ShortText path = programFile(environment, kReportedCallsName);
  ReportedLookup lookup;
  std::string bytes;
  std::string problem;
  if (!readRecordFile(files, path, &bytes, &problem).ok()) return lookup;
  if (!problem.empty()) {
    // Under the records lock, and only while it is still the damaged one:
    // another run may have put a sound file in its place meanwhile.
    if (locks.lockRecords() != 0) return lookup;
    if (readRecordFile(files, path, &bytes, &problem).ok() && !problem.empty()) {
      lookup.damageNote = setAsideDamaged(files, environment, problem);
    }
    locks.unlockRecords();
  }
  for (const ReportedCall& record : soundRecords(bytes)) {
    if (sameLogAndNode(record, call)) lookup.reported = record == call;
  }
  return lookup;
}

Status recordReportedCall(Platform& platform, ReportLocks& locks, const RunEnvironment& environment,
                          const ReportedCall& call) {
  Files& files = platform.files;
  if (const uint16_t locked = locks.lockRecords()) return Status(locked);
  // Under the lock: every other node's record is in the file by now.
  const ShortText path = programFile(environment, kReportedCallsName);
  std::string bytes;
  std::string problem;
  Status result;
  // The record written where it belongs in the file as it stands (the
  // common case: a node's next call, or its first), through the one open
  // that reads it; else the whole file anew. A name that cannot be written
  // in place (missing, a link, a file of several names) is read as it is.
  if (const Result<FileHandle> inPlace = files.openInPlace(path); inPlace.ok()) {
    bool whole = false;
    result = readRecords(files, *inPlace, &bytes, &problem, &whole);
    const std::optional<uint64_t> offset =
        result.ok() && problem.empty() && whole ? placeInPlace(bytes, call) : std::nullopt;
    const bool written = offset && writeRecordInPlace(files, *inPlace, bytes, *offset, call).ok();
    const Status closed = files.close(*inPlace);
    if (written && closed.ok()) {
      locks.unlockRecords();
      return Status();
    }
  } else {
    result = readRecordFile(files, path, &bytes, &problem);
  }
  if (result.ok()) {
    // A damaged file gives way to one that holds the sound records alone.
    std::vector<ReportedCall> calls = problem.empty() ? soundRecords(bytes)
                                                      : std::vector<ReportedCall>();
    std::erase_if(calls,
                  [&call](const ReportedCall& other) { return sameLogAndNode(other, call); });
    calls.push_back(call);
    // The least recently recorded go first.
    if (calls.size() > kMaxReportedCalls) {
      calls.erase(calls.begin(), calls.end() - static_cast<long>(kMaxReportedCalls));
    }
    std::string image;
    image.reserve(calls.size() * kReportedCallSize);
    for (const ReportedCall& each : calls) {
      const auto record = encodeReportedCall(each);
      image.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    result = replaceRecordFile(platform, environment, image);
  }
  locks.unlockRecords();
  return result;
}

}  // namespace kelto
