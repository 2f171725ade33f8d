// The consistency check of any of the three stores, for callers that hold
// a MessageBase (keltomsg, Kelto's test mode, the crash tests).
#ifndef KELTO_MSGBASE_MESSAGE_BASE_CHECK_H_
#define KELTO_MSGBASE_MESSAGE_BASE_CHECK_H_

#include "msgbase/check_problem.h"
#include "msgbase/message_base.h"
#include "platform/status.h"

namespace kelto {

// Runs the checker of the store behind `base` (opened with openReadOnly
// and locked with lockBase): checkHudsonBase, checkJamBase or
// checkFidoMsgDir. Appends the problems found; 0 when everything could be
// read, else the code of the failed read. 1 for a store of another kind.
Status checkMessageBase(MessageBase& base, CheckProblems& problems,
                        CheckScope scope = CheckScope::kWhole);

}  // namespace kelto

#endif  // KELTO_MSGBASE_MESSAGE_BASE_CHECK_H_
