// The calls Kelto has reported, so that a call is reported once only.
//
// reported.dat in the program directory holds one fixed-size record per BBS
// log and node: the call last reported from that log on that node, named by
// the date, time and caller of its first line (doc/formats/reported_calls.md).
//
// Runs may meet: two runs of one node at the same moment (a node script and
// a sysop's run by hand), and runs of many nodes finishing together. So the
// look-up of a call and the writing of its record happen under the lock of
// that node and log (ReportLocks), and every write of the file under a lock
// of its own: a run writes its one record in place where that moves no
// other record (a new log and node at the end, or the last record renewed),
// else writes the whole new file and puts it over the old one in one step.
// So no node ever loses another's record, and a reader meets every record
// whole but the one being written, which only its own node's run reads.
// The locks live in a lock file of their own beside it (reported.lck),
// which replacing reported.dat cannot take away.
#ifndef KELTO_RUN_REPORTED_CALLS_H_
#define KELTO_RUN_REPORTED_CALLS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"
#include "shared/shared_file.h"
#include "shared/short_text.h"

namespace kelto {

inline constexpr char kReportedCallsName[] = "reported.dat";
inline constexpr size_t kReportedCallSize = 384;
// A file longer than this many records is no record file of Kelto's.
inline constexpr size_t kMaxReportedCalls = 1024;
// The new file while it is being put in place.
inline constexpr char kNewReportedCallsName[] = "reported.new";
// A damaged file is moved aside under this name (a digit added when taken).
inline constexpr char kDamagedReportedCallsName[] = "reported.dat.damaged";
inline constexpr char kReportLockName[] = "reported.lck";

// One call, as the record holds it. Texts longer than their fields are cut.
struct ReportedCall {
  static constexpr size_t kLogWidth = 255;
  static constexpr size_t kNodeWidth = 15;
  static constexpr size_t kDateWidth = 15;
  static constexpr size_t kTimeWidth = 15;
  static constexpr size_t kCallerWidth = 71;

  ShortText logPath;  // the BBS log, as a host path where it resolves
  ShortText nodeId;
  ShortText date;
  ShortText time;
  ShortText caller;

  friend bool operator==(const ReportedCall&, const ReportedCall&) = default;
};

// The call the scan found, for the log it read and this node.
ReportedCall reportedCallOf(Files& files, const RaConfig& raConfig,
                            const RunEnvironment& environment, const CallerSession& session);

std::array<uint8_t, kReportedCallSize> encodeReportedCall(const ReportedCall& call);
// Empty when the bytes are no sound record.
std::optional<ReportedCall> decodeReportedCall(const uint8_t* record);

// The locks of the program directory's lock file, reported.lck (created
// when missing). Each lock is one byte of the file, held through this
// object's open of it: the records lock (byte 0) while reported.dat is
// replaced or moved aside; the kept-reports lock (byte 1) while kept
// reports are posted or one is kept; and one byte per node and log (from
// byte 4096 on, chosen by a CRC of the log's path and the node), held from
// the look-up of a call until its record is written or its report kept, so
// that nodes never wait on each other. Everything still held is released
// when the object goes.
class ReportLocks {
 public:
  // How long each lock is waited for: the lock of a call outwaits the
  // longest wait for a message base (15 s) many times over, since the run
  // holding it may wait for the base, then post kept reports.
  static constexpr uint32_t kCallLockTries = 900;     // 90 s
  static constexpr uint32_t kKeptLockTries = 600;     // 60 s
  static constexpr uint32_t kRecordsLockTries = 150;  // 15 s

  ReportLocks(Platform& platform, const ShortText& programDir);
  ~ReportLocks();
  ReportLocks(const ReportLocks&) = delete;
  ReportLocks& operator=(const ReportLocks&) = delete;

  // Each: 0 when held (waiting up to its tries), else the code (33 when
  // another run still holds it, or the code of the lock file's open).
  uint16_t lockCall(const ReportedCall& call);
  uint16_t lockKept();
  uint16_t lockRecords();
  void unlockKept();
  void unlockRecords();

  // The lock file's path.
  ShortText path() const { return path_; }

 private:
  uint16_t take(uint32_t offset, uint32_t tries, bool* held);
  void release(uint32_t offset, bool* held);
  uint16_t openFile();

  ShortText path_;
  SharedFile file_;
  uint32_t callOffset_ = 0;
  bool callHeld_ = false;
  bool keptHeld_ = false;
  bool recordsHeld_ = false;
};

// What the look-up found.
struct ReportedLookup {
  bool reported = false;  // the record of the call's log and node names it
  // When reported.dat was damaged (not a whole number of records, or more
  // than kMaxReportedCalls): what was done with it, as a line to show
  // ("reported.dat is damaged (...): moved aside as ...; a new one is
  // started"). Empty otherwise.
  std::string damageNote;
};

// Whether the record of the call's log and node names this very call. A
// file that is missing or cannot be read holds no record. A damaged file is
// moved aside, under `locks`' records lock, and holds no record either (the
// call may then be reported again: the safe side). Reads no more than
// kMaxReportedCalls records, whatever lies there.
ReportedLookup lookUpReportedCall(Platform& platform, ReportLocks& locks,
                                  const RunEnvironment& environment, const ReportedCall& call);

// Makes `call` the record of its log and node, the last of the file: under
// the records lock, written in place where no other record moves, else the
// whole file written anew (the other records kept, the oldest dropped
// beyond kMaxReportedCalls) and put in place of the old one in one step.
// The code of the step that failed; the old file stays whole then.
Status recordReportedCall(Platform& platform, ReportLocks& locks, const RunEnvironment& environment,
                          const ReportedCall& call);

}  // namespace kelto

#endif  // KELTO_RUN_REPORTED_CALLS_H_
