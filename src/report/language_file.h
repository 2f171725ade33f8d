// The language file LANG.VIP: the texts of the report's activity lines.
#ifndef KELTO_REPORT_LANGUAGE_FILE_H_
#define KELTO_REPORT_LANGUAGE_FILE_H_

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"

namespace kelto {

// KELTO LANG <file>: compiles a language source text into LANG.VIP.
void compileLanguageFile(Platform& platform, ActivityLog& log,
                         const RunEnvironment& environment, const ShortText& sourcePath);

// KELTO DUMP: writes LANG.VIP out as text into VIPLANG.DMP.
void dumpLanguageFile(Platform& platform, ActivityLog& log, const RunEnvironment& environment);

}  // namespace kelto

#endif  // KELTO_REPORT_LANGUAGE_FILE_H_
