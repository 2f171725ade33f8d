// keltomsg: lists, shows and checks what is in a message base (a Hudson
// board, a JAM area, a netmail directory), without changing it.
//
// One run: the command line (keltomsg_options.h) -> the area, as given or
// as a KELTO.CFG names it -> the base opened read-only, its lock taken
// shared -> the command reads what it needs -> the lock released -> what
// was read written out. Nothing is written out while the lock is held, so
// that a reader slow to take the output (a pager) never keeps the BBS from
// posting.
#ifndef KELTO_KELTOMSG_KELTOMSG_H_
#define KELTO_KELTOMSG_KELTOMSG_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_output.h"

namespace kelto {

// The exit codes of keltomsg: done (a check found the base sound); a check
// found problems; an error of any kind (a wrong command line, a bad area, a
// base that could not be read, a message that is not there, damage met
// while reading). Kelto's own are in shared/exit_status.h.
enum KeltomsgExit : int {
  kKeltomsgDone = 0,
  kKeltomsgFoundProblems = 1,
  kKeltomsgFailed = 2,
};

// The whole run over the words after the program name; returns the exit
// code. `out` and `err` are standard output and standard error; both are
// flushed before it returns.
int runKeltomsg(Platform& platform, TextOutput& out, TextOutput& err,
                const std::vector<std::string>& words);

// The one ending of the program: flushes both outputs and ends the process
// with `code`, or with 2 when standard output could not be written.
[[noreturn]] void exitKeltomsg(System& system, TextOutput& out, TextOutput& err, int code);

}  // namespace kelto

#endif  // KELTO_KELTOMSG_KELTOMSG_H_
