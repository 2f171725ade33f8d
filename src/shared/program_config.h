// KELTO.CFG: the sysop's settings.
//
// One setting per line: a keyword at the start of the line (after leading
// blanks, in any case) followed by "=", a blank or the end of the line. The
// value is the text after the line's first "=", trimmed, as written; a line
// without "=" has an empty value. A flag (ECHO, EXPANDEDLOG, CRASH, KILL,
// NET) is on unless its value is NO, OFF, FALSE or 0 (any case). A line whose
// first non-blank character is ";" is a comment; blank lines are nothing.
// Any other line is ignored (the run shows and logs it), and the reading
// goes on. Reading the file shows nothing: it hands back what it found.
#ifndef KELTO_SHARED_PROGRAM_CONFIG_H_
#define KELTO_SHARED_PROGRAM_CONFIG_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

// `path` with its first "*N" (either case) replaced by `nodeId`; an empty
// node id removes the two characters.
ShortText substituteNode(std::string_view path, std::string_view nodeId);

// `problem` with the hint that comments go on lines of their own, when the
// value as written holds a ";".
std::string withCommentHint(std::string problem, std::string_view value);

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

// The file a run reads its settings from: altConfigPath when set, else
// KELTO.CFG in the program directory.
ShortText programConfigPath(const RunOptions& options, const RunEnvironment& environment);

// A line of the file that is no setting.
struct IgnoredConfigLine {
  std::string warning;  // "KELTO.CFG line N ignored: <the line>", with the file's own name
  // LOGFILE as the lines before it left it: the log that tells of the line.
  ShortText logFile;

  friend bool operator==(const IgnoredConfigLine&, const IgnoredConfigLine&) = default;
};

// What reading KELTO.CFG found.
struct ProgramConfigRead {
  ProgramConfig config;                         // the defaults with every setting line applied
  std::vector<IgnoredConfigLine> ignoredLines;  // in the file's order
  uint16_t openCode = 0;   // not 0: the file could not be opened, nothing was read
  std::string openReason;  // then why, with the host path (failureReason)
  // A read or close that failed after the open; the lines before it
  // have been applied.
  RuntimeError readError;

  bool opened() const { return openCode == 0; }
};

// Reads the settings file `path`. Shows and logs nothing.
ProgramConfigRead readProgramConfig(Files& files, const ShortText& path,
                                    const RunEnvironment& environment);

}  // namespace kelto

#endif  // KELTO_SHARED_PROGRAM_CONFIG_H_
