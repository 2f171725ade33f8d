/*
 * Shows and logs what reading the settings file gave. loadProgramConfig has readProgramConfig fill
 * a separate result, reports a failed open or the ignored lines from it, and hands the settings
 * over only after the check for a read error.
 */
#include "run/config_lines.h"

#include <string>

#include "shared/failure_reason.h"
#include "shared/screen_colours.h"

namespace kelto {

bool loadProgramConfig(Platform& platform, ActivityLog& log, const RunOptions& options,
                       const RunEnvironment& environment, ProgramConfig& config) {
  const ShortText path = programConfigPath(options, environment);
  ProgramConfigRead found = readProgramConfig(platform.files, path, environment);
  Screen& screen = platform.screen;
  if (!found.opened()) {
    screen.setAttribute(kLightRed);
    screen.writeLine("");
    screen.writeLine("!  " + path + " not found, or corrupt...");
    log.logLine("Could not open " + path);
    showFailureReason(screen, log, found.openReason);
    screen.setAttribute(kCyan);
    return false;
  }
  screen.writeLine(path);
  for (const IgnoredConfigLine& ignored : found.ignoredLines) {
    screen.setAttribute(kYellow);
    screen.writeLine("!  " + ignored.warning);
    screen.setAttribute(kCyan);
    // The log goes where the settings up to this line say (`log` reads
    // LOGFILE from `config`).
    config.logFile = ignored.logFile;
    log.logLine(ignored.warning);
  }
  if (!found.readError.ok()) runtimeStop(platform, found.readError);
  // Replaces the whole of `config`, including the logFile set for the warnings above. After a
  // failed open, `config` is left as the caller passed it.
  config = std::move(found.config);
  return true;
}

}  // namespace kelto
