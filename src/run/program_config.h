// KELTO.CFG: the sysop's settings.
//
// One setting per line: a keyword at the start of the line (after leading
// blanks, in any case) followed by "=", a blank or the end of the line. The
// value is the text after the line's first "=", trimmed, as written; a line
// without "=" has an empty value. A flag (ECHO, EXPANDEDLOG, CRASH, KILL,
// NET) is on unless its value is NO, OFF, FALSE or 0 (any case). A line whose
// first non-blank character is ";" is a comment; blank lines are nothing.
// Any other line is shown and logged as ignored, and the reading goes on.
#ifndef KELTO_RUN_PROGRAM_CONFIG_H_
#define KELTO_RUN_PROGRAM_CONFIG_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

// `path` with its first "*N" (either case) replaced by `nodeId`; an empty
// node id removes the two characters.
ShortText substituteNode(std::string_view path, std::string_view nodeId);

// What one line of the file was.
enum class ConfigLine {
  kSetting,         // a keyword line, applied
  kBlankOrComment,  // nothing to apply
  kIgnored,         // neither: the caller shows and logs it
};

// The keywords of KELTO.CFG, as the file spells them, in the order a line
// is matched against them.
std::vector<std::string_view> configKeywords();

// What test mode says once about the emulator that EMULATOR names, when the
// BBS's DOS region locks do not reach Linux there, so that the BBS and
// Kelto do not exclude each other: DOSBox 0.74 has no region locks,
// dosbox-staging keeps them inside its own process, and DOSBox-X's are
// unreliable on Linux. Empty for dosemu2 (whose locks Kelto sees) and when
// EMULATOR is not set.
std::string emulatorLockNote(const ProgramConfig& config);

// Applies one configuration line; `cut` tells that the line was longer
// than 255 characters and has been cut (a cut NOTIFY is refused at start-up).
ConfigLine applyConfigLine(std::string_view line, const RunEnvironment& environment,
                           ProgramConfig& config, bool cut = false);

// Reads altConfigPath (when set) or KELTO.CFG in the program directory into
// `config`, writing the path on the screen line the caller has begun. An
// ignored line N is shown (in yellow) and logged as
// "KELTO.CFG line N ignored: <the line>", with the file's own name.
// Returns false when the file cannot be opened: the error and its reason
// have been shown and logged and the run must end. A read error after the
// open ends the program with the run-time stop.
bool readProgramConfig(Platform& platform, ActivityLog& log, const RunOptions& options,
                       const RunEnvironment& environment, ProgramConfig& config);

}  // namespace kelto

#endif  // KELTO_RUN_PROGRAM_CONFIG_H_
