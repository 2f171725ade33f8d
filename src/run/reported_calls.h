// The calls Kelto has reported, so that a call is reported once only.
//
// reported.dat in the program directory holds one fixed-size record per BBS
// log and node: the call last reported from that log on that node, named by
// the date, time and caller of its first line (doc/formats/reported_calls.md).
// Runs on many nodes may finish at the same moment: a record is changed in
// place, in one write, while the file's lock is held, so no node ever loses
// another's record. A record that does not pass its check (a write cut
// short) counts as no record: at worst a call is reported again.
#ifndef KELTO_RUN_REPORTED_CALLS_H_
#define KELTO_RUN_REPORTED_CALLS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

inline constexpr char kReportedCallsName[] = "reported.dat";
inline constexpr size_t kReportedCallSize = 384;
// The lock: one byte far behind every record, so that it never covers data.
inline constexpr uint32_t kReportedCallsLockOffset = 0x7FFFFFFF;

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

// True when the record of the call's log and node names this very call.
// A file that is missing or cannot be read holds no record.
bool wasReported(Platform& platform, const RunEnvironment& environment,
                 const ReportedCall& call);

// Makes `call` the record of its log and node, creating the file when
// missing; the code of the step that failed.
Status recordReportedCall(Platform& platform, const RunEnvironment& environment,
                          const ReportedCall& call);

}  // namespace kelto

#endif  // KELTO_RUN_REPORTED_CALLS_H_
