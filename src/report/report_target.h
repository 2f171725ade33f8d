// Where a report goes and what it is made from, as the settings say it.
#ifndef KELTO_REPORT_REPORT_TARGET_H_
#define KELTO_REPORT_REPORT_TARGET_H_

#include <string>

#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

// The report's target: the sender, the subject, the addressee, the area
// identifier of the store it goes into, and the template it is built
// from. The composer and the stores take it whole.
struct ReportTarget {
  ShortText sender;
  ShortText subject;
  ShortText addressee;
  ShortText areaId;
  ShortText templatePath;
};

// The target of the run's report: sent under the program's name (or the
// sysop's, for netmail to another node), to MSGTO or else SYSOP, into the
// store BASETYPE/BOARD/MSGBASE or NET/MAILPATH name, from KELTO.MSG in the
// program directory.
ReportTarget reportTarget(const RunOptions& options, const RunEnvironment& environment,
                          const ProgramConfig& config);

// What is wrong with the settings that say where a report goes, before
// anything is opened: no addressee, an empty BASETYPE, a Hudson BOARD that
// is not three digits from 001 to 200, NET without a MAILPATH, a path too
// long for its store. Empty when nothing is.
std::string reportTargetProblem(const ProgramConfig& config);

}  // namespace kelto

#endif  // KELTO_REPORT_REPORT_TARGET_H_
