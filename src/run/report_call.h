// The report step of a run: a VIP call's report and the kept reports,
// each posted once and none lost.
//
// Under the lock of the node's calls (run/reported_calls.h): the look-up
// of the call, the kept reports (oldest first), the call's own report, and
// its record. A report is recorded as soon as its message is in the store,
// before anything that can still fail; a report that cannot be put into
// the store is kept whole in the program directory (report/kept_reports.h)
// and its call counts as reported, so that a node script that carries on
// regardless loses nothing.
#ifndef KELTO_RUN_REPORT_CALL_H_
#define KELTO_RUN_REPORT_CALL_H_

#include "run/reported_calls.h"
#include "run/run_driver.h"

namespace kelto {

// The report of the VIP call the scan found, with every line it shows and
// logs. The exit code of the run: 0 when the report was saved (or the call
// had been reported already) and no kept report still waits; 1 when a
// report was due and is not saved and confirmed (kept, refused, or the
// disk did not confirm it).
int reportVipCall(RunState& run);

// For a run that ends without a report of its own (a regular caller, a
// call reported before, a connection that never started): posts the kept
// reports, when there are any. 0 when none waits afterwards, else 1.
int postWaitingReports(RunState& run);

// What test mode says of the kept reports: empty when none waits, else
// "2 reports waiting ...", naming the oldest and why it was kept.
std::string keptReportsNote(RunState& run);

}  // namespace kelto

#endif  // KELTO_RUN_REPORT_CALL_H_
