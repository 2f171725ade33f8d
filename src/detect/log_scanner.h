// The log scanner: rebuilds the call that just ended from the BBS log.
#ifndef KELTO_DETECT_LOG_SCANNER_H_
#define KELTO_DETECT_LOG_SCANNER_H_

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"

namespace kelto {

// Reads the BBS log backwards and fills `session`. Returns false when the run
// must end because the log could not be read (the error has been shown and
// logged). May set options.specialList (second pass of the dual check).
bool scanRaLog(Platform& platform, ActivityLog& log, RunOptions& options,
               const RunEnvironment& environment, const ProgramConfig& config,
               const RaConfig& raConfig, CallerSession& session);

}  // namespace kelto

#endif  // KELTO_DETECT_LOG_SCANNER_H_
