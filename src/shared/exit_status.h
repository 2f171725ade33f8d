// The exit codes of a run, for the node's batch file.
//
// 0: the run did its job (a report saved, or none was due, or the command
// did what it was asked). 1: a report was due and was not saved, the call
// could not be checked, or the command failed. A run-time stop after an
// unexpected input/output failure exits with that failure's code instead.
#ifndef KELTO_SHARED_EXIT_STATUS_H_
#define KELTO_SHARED_EXIT_STATUS_H_

namespace kelto {

enum ExitStatus : int {
  kExitDone = 0,
  kExitNotDone = 1,
};

}  // namespace kelto

#endif  // KELTO_SHARED_EXIT_STATUS_H_
