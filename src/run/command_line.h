// The command line: which of Kelto's jobs a run does, and its switches.
//
//   KELTO LANG TextFileName   compile a language source text
//   KELTO DUMP                write the language file out as text
//   KELTO ?                   the help screens (also --help, -h, help)
//   KELTO --version           the version line
//   KELTO [switches]          the after-call run: /C<cfg> /D<list> /F<list>
//                             /L (no log) /P (pause at the end) /T (test) /?
//                             /NOTIFY (with /T: run NOTIFY once) --json
#ifndef KELTO_RUN_COMMAND_LINE_H_
#define KELTO_RUN_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/run_records.h"

namespace kelto {

// Fills `options` from the parameters (the program name not included).
// "--help", "-h" and "help" also set helpWords. Switch letters are matched
// in any case; the file names of C, F and D are
// kept as typed (the platform finds names case-blind, and shows them as
// given). "--help", "-h" and "help" ask
// for the help screens as "?" does, "--version" for the version line; LANG
// may also be written /LANG or -LANG. A switch whose letter means nothing is
// kept, as typed, in options.unknownSwitches. LANG without a file name
// shows the syntax and ends the process at once with exit code 1.
void parseCommandLine(Platform& platform, const std::vector<std::string>& parameters,
                      RunOptions& options);

// Whether the parameters hold --json (any case): main then gives the run a
// screen that shows nothing, so that standard output holds the JSON alone.
bool wantsJson(const std::vector<std::string>& parameters);

}  // namespace kelto

#endif  // KELTO_RUN_COMMAND_LINE_H_
