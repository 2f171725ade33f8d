// The run driver: one whole run of Kelto, from the command line to the exit.
//
// defaults -> command line -> (--version / LANG / DUMP -> end) -> banner ->
// (help -> end) -> environment -> KELTO.CFG -> CONFIG.RA -> log scan -> one of
// the endings: aborted connection, VIP report (or a call reported before),
// regular caller, test mode with its checks. Every ending goes through
// exitProgram with its exit code (shared/exit_status.h), except the run-time
// stop after an unhandled input/output failure, the version line and the
// syntax stop of a LANG without a file name.
#ifndef KELTO_RUN_RUN_DRIVER_H_
#define KELTO_RUN_RUN_DRIVER_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_output.h"
#include "report/call_event.h"
#include "report/file_activity_log.h"
#include "report/sysop_message.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"

namespace kelto {

// How the run ended, for --json: outcome is posted, kept, already_reported,
// not_vip, test or failed; reason says why for kept and failed; the event
// of a posted report.
struct RunResult {
  std::string outcome;
  std::string reason;
  std::optional<CallEvent> event;
};

// The run's records, one each, filled in the order of the run.
struct RunState {
  explicit RunState(Platform& platform)
      : platform(platform),
        log(platform, options, environment, config,
            [&platform](const RuntimeError& error) { runtimeStop(platform, error); }) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Platform& platform;
  RunOptions options;
  RunEnvironment environment;
  ProgramConfig config;
  RaConfig raConfig;
  CallerSession session;
  FileActivityLog log;
  RunResult result;
  TextOutput* jsonOutput = nullptr;  // --json: where the JSON object goes
  // --json: the last problem line the screen was given ("!  " cut off).
  std::function<std::string()> lastProblem;
};

// The whole run; `parameters` are the command-line words after the program
// name. Never returns: the process ends with its exit code. With --json the
// run is written to `standardOutput` as one JSON object (and the screen's
// lines should go nowhere: wantsJson).
[[noreturn]] void runKelto(Platform& platform, const std::vector<std::string>& parameters,
                           TextOutput* standardOutput = nullptr);

// The common end of a run: the contact notice, the /P pause, the start-up
// attribute, the separating empty line in the activity log, then the
// process ends with `code`.
[[noreturn]] void exitProgram(Platform& platform, ActivityLog& log, const RunOptions& options,
                              int code);

// The steps of the run, in order; each returns when the run goes on.
// setDefaults takes the program directory from KELTO_HOME when it is set,
// else from the program file's path.
void setDefaults(RunState& run);
void drawBanner(RunState& run);
void readEnvironment(RunState& run);
void announceVipReport(RunState& run);
// Test mode: shows whether a report could be made and stored now (the
// template, the report settings, the store, the semaphore's directory), one
// "Check ...: " line each, without writing anything; false when one fails.
bool showReportReadiness(RunState& run);

// The "Compiled: " text of the banner: "22-Dec-2026 at 03:04:05 pm".
ShortText buildStampText(const char* date, const char* time);

}  // namespace kelto

#endif  // KELTO_RUN_RUN_DRIVER_H_
