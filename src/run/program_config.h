// KELTO.CFG: the sysop's settings.
//
// Each line that does not begin with ";" is upper-cased and searched for
// every keyword, anywhere in the line and in a fixed order; each keyword
// found is applied, with the text after the line's first "=" (trimmed, as
// written) as its value. So one line can apply several keywords.
#ifndef KELTO_RUN_PROGRAM_CONFIG_H_
#define KELTO_RUN_PROGRAM_CONFIG_H_

#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

// `path` with its first "*N" (either case) replaced by `nodeId`; an empty
// node id removes the two characters.
ShortText substituteNode(std::string_view path, std::string_view nodeId);

// Applies the keywords of one configuration line (comments included: the
// caller skips those).
void applyConfigLine(std::string_view line, const RunEnvironment& environment,
                     ProgramConfig& config);

// Reads altConfigPath (when set) or KELTO.CFG in the program directory into
// `config`, writing the path on the screen line the caller has begun.
// Returns false when the file cannot be opened: the error has been shown
// and logged and the run must end. A read error after the open ends the
// program with the run-time stop.
bool readProgramConfig(Platform& platform, ActivityLog& log, const RunOptions& options,
                       const RunEnvironment& environment, ProgramConfig& config);

}  // namespace kelto

#endif  // KELTO_RUN_PROGRAM_CONFIG_H_
