// Kept reports: a report that could not be put into its message base, kept
// whole in the program directory until a later run posts it.
//
// A report is kept when the base is locked by another program past the
// wait, missing, full, refused as damaged, or when its save failed before
// the message was in it. The file holds the report exactly as it was
// composed (header fields, dates and every line of its body) and the facts
// of the call it tells of, so that the run that posts it stores what the
// first run would have stored (doc/formats/kept_reports.md).
//
// Each kept report is one file, kept-NNNNNNNN.rpt (eight decimal digits),
// written whole under a name no other program sees, made durable, and only
// then given its name: a reader meets whole kept reports or none. The
// numbers grow, so the oldest report has the lowest one. Nothing here
// waits on a lock; the run keeps and posts under the program directory's
// kept-report lock (run/reported_calls.h).
#ifndef KELTO_REPORT_KEPT_REPORTS_H_
#define KELTO_REPORT_KEPT_REPORTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "report/sysop_message.h"
#include "shared/caller_session.h"
#include "shared/short_text.h"

namespace kelto {

inline constexpr std::string_view kKeptReportPrefix = "kept-";
inline constexpr std::string_view kKeptReportSuffix = ".rpt";
// A kept report found damaged is renamed with this extension in place of
// kKeptReportSuffix: kept aside, never posted, never removed.
inline constexpr std::string_view kDamagedKeptSuffix = ".bad";
// Larger files are no kept report of Kelto's: they are not read.
inline constexpr uint32_t kMaxKeptReportBytes = 64u << 20;

// One kept report.
struct KeptReport {
  ShortText keptAt;   // when it was kept: "MM-DD-YY HH:MM:SS"
  ShortText reason;   // why, as the run said it: "the message could not be saved (...)"
  ShortText areaId;   // the message base it was meant for
  ShortText logPath;  // the BBS log and node of the call
  ShortText nodeId;
  CallerSession call;  // the call's facts, as the log scan found them
  ComposedReport report;

  friend bool operator==(const KeptReport&, const KeptReport&) = default;
};

// The bytes of a kept-report file, and back; empty when the bytes are no
// whole kept report (a wrong signature or check, a field past the end).
std::string encodeKeptReport(const KeptReport& kept);
std::optional<KeptReport> decodeKeptReport(std::string_view bytes);

// The kept reports in `programDir`: their full paths, oldest first. An
// empty list when there are none or the directory cannot be listed.
std::vector<std::string> listKeptReports(Files& files, const ShortText& programDir);

// The number in a kept report's name (kept-00000012.rpt: 12); 0 for a name
// that is not one.
uint32_t keptReportNumber(std::string_view name);

// Keeps `kept` in `programDir` under the number after the highest kept one.
// The path of the new file, or the code of the step that failed (nothing
// is left behind then).
Result<std::string> keepReport(Files& files, const ShortText& programDir, const KeptReport& kept);

// Reads the kept report at `path`. 2 when it is gone; kDamagedKeptReport
// when it is no whole kept report or is larger than kMaxKeptReportBytes.
inline constexpr uint16_t kDamagedKeptReport = 5020;
Result<KeptReport> loadKeptReport(Files& files, std::string_view path);

// Renames a damaged kept report to its .bad name (or .bad2 ... when that is
// taken); the new path, or the failure's code.
Result<std::string> setAsideKeptReport(Files& files, std::string_view path);

// "1 report waiting", "3 reports waiting".
std::string reportsWaitingText(size_t count);

}  // namespace kelto

#endif  // KELTO_REPORT_KEPT_REPORTS_H_
