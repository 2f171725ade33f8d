// The consistency check of a Hudson message base: what an interrupted
// save, a crashed tosser or a power cut can leave behind, found by reading
// every record once and writing nothing.
//
// - MSGINFO.BBS: its size, and its counters (total, per board, lowest and
//   highest number) against the headers;
// - MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGTXT.BBS: whole records only;
//   one index entry and one addressee entry per header, in the same order,
//   saying what the header says; numbers that rise from header to header;
//   boards 1 to 200; every header's text blocks inside MSGTXT.BBS;
// - ECHOMAIL.BBS and NETMAIL.BBS: every entry names an existing header.
//
// Files in the shape a killed save of Kelto's leaves them (interruptedShapeOf)
// are told with what the next save does about them (records cut short cut
// off, a header without its index entries dropped, the last message counted
// or, when its text is missing, dropped), and the rest is checked as that
// save leaves it.
#ifndef KELTO_MSGBASE_HUDSON_HUDSON_BASE_CHECK_H_
#define KELTO_MSGBASE_HUDSON_HUDSON_BASE_CHECK_H_

#include "msgbase/check_problem.h"
#include "msgbase/hudson/hudson_base.h"
#include "platform/status.h"

namespace kelto {

// Checks the base, which the caller has opened (openReadOnly) and, so that
// no writer changes it meanwhile, locked. Appends what it finds to
// `problems` (nothing for a sound base). 0 when every record could be
// read; otherwise the code of the read that failed, with the problems
// found up to there.
Status checkHudsonBase(HudsonBase& base, CheckProblems& problems,
                       CheckScope scope = CheckScope::kWhole);

}  // namespace kelto

#endif  // KELTO_MSGBASE_HUDSON_HUDSON_BASE_CHECK_H_
