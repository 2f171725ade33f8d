// The lines a run shows and logs of reading KELTO.CFG.
#ifndef KELTO_RUN_CONFIG_LINES_H_
#define KELTO_RUN_CONFIG_LINES_H_

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/program_config.h"
#include "shared/run_records.h"

namespace kelto {

// Reads programConfigPath into `config`, writing the path on the screen
// line the caller has begun. An ignored line is shown (in yellow) and
// logged, into the log that LOGFILE names at that line when `log` takes
// its place from `config`. Returns false when the file cannot be opened: the error and its
// reason have been shown and logged and the run must end. A read error
// after the open ends the program with the run-time stop.
bool loadProgramConfig(Platform& platform, ActivityLog& log, const RunOptions& options,
                       const RunEnvironment& environment, ProgramConfig& config);

}  // namespace kelto

#endif  // KELTO_RUN_CONFIG_LINES_H_
