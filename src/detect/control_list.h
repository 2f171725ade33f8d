// Control lists: text files of caller names, one per line (VIP.CTL in the
// BBS directory, or a special list named on the command line).
#ifndef KELTO_DETECT_CONTROL_LIST_H_
#define KELTO_DETECT_CONTROL_LIST_H_

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"

namespace kelto {

enum class ListCheck {
  kFound,
  kNotFound,
  kUnopenable,  // shown and logged; the run must end
  kReadFailed,  // a read after the open failed: the run ends with its run-time stop
};

// Looks session.callerName up in one control list. Pass 2 (the second check
// of dual mode) sets options.specialList for the rest of the run. The list is
// options.controlListPath (as typed) when specialList
// is set, else environment.raDir + "VIP.CTL"; session.listFileName names it
// afterwards. A line matches when it equals the name once both are trimmed
// of blanks and control characters, each run of blanks and tabs inside is
// made one blank, and both are upper-cased (code page 437); a UTF-8
// byte-order mark before the first line is no part of it. Lines
// end at CR LF, CR or LF; a line is cut to 255 characters; Ctrl-Z ends the
// file. Shows "Scanning" and, on a match, the positive finding; the negative
// finding is the caller's to show. A read failure after the open is
// kReadFailed, with the failure in `readError`.
ListCheck checkControlList(Platform& platform, ActivityLog& log, RunOptions& options,
                           const RunEnvironment& environment, CallerSession& session, int pass,
                           RuntimeError* readError);

}  // namespace kelto

#endif  // KELTO_DETECT_CONTROL_LIST_H_
