// The log scanner: rebuilds the call that just ended from the BBS log.
//
// The BBS writes a few fixed texts into its log lines about each call (the
// caller coming on-line, downloads, messages posted, the carrier lost, going
// off-line). The scanner reads the log backwards from its end, one line at a
// time, tests every line against its rules in a fixed order (one line may
// apply several), and stops as soon as the call's date is known: at the
// caller's on-line line in the long log form (EXPANDEDLOG), at the nearest
// separator line of ten hyphens in the standard form, or at the start of the
// file. At each on-line line it checks the user index and the control lists.
#ifndef KELTO_DETECT_LOG_SCANNER_H_
#define KELTO_DETECT_LOG_SCANNER_H_

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"

namespace kelto {

// Block size the log is read in.
inline constexpr uint16_t kLogBlockSize = 1024;

// Reads raConfig.logPath backwards and fills `session`, showing what it finds
// (carrier lost, authorized hangup, the caller's name, the checks' results)
// and logging the carrier and hangup findings. Returns false when the run
// must end: the log could not be read (reportLogReadError has shown and
// logged it), a control list could not be opened (shown and logged by the
// check), or the user index or a control list failed after its open (the
// failure in `readError`, when given, for the run-time stop). May set
// options.specialList (second pass of the dual check).
bool scanRaLog(Platform& platform, ActivityLog& log, RunOptions& options,
               const RunEnvironment& environment, const ProgramConfig& config,
               const RaConfig& raConfig, CallerSession& session, RuntimeError* readError = nullptr);

// True when the name's first character is not a letter "A" to "Z" or "a" to
// "z", or is one of config.badNameMask. Asked only for names that are not
// empty (an empty name is bad too).
bool isBadName(std::string_view name, const ProgramConfig& config);

// True when one of config.noDropTexts occurs in the line; false when the list
// is empty.
bool matchesNoDrop(std::string_view line, const ProgramConfig& config);

// Codes 0 and 103 (file not open) are no errors: returns false. Any other
// code is shown and logged as a failure to read the BBS log at `path`, with
// its reason, and the result is true: the run must end.
bool reportLogReadError(Platform& platform, ActivityLog& log, std::string_view path, uint16_t code);

}  // namespace kelto

#endif  // KELTO_DETECT_LOG_SCANNER_H_
