// The consistency check of a JAM area, reading every index entry and the
// header and subfields it leads to, writing nothing:
//
// - .JDX: whole entries; each entry that stands for a message leads to a
//   JAM header inside .JHR (past the base header) that carries its number,
//   is not marked deleted, and whose addressee gives the entry's name CRC;
// - the headers: subfields within the header's subfield length and within
//   .JHR; the text inside .JDT;
// - the base header's active-message count against the index.
//
// What a killed save of Kelto's leaves (an index entry cut short, counters
// one behind the last message) is told with what the next save does about
// it, and the count is checked as that save leaves it.
#ifndef KELTO_MSGBASE_JAM_JAM_BASE_CHECK_H_
#define KELTO_MSGBASE_JAM_JAM_BASE_CHECK_H_

#include "msgbase/check_problem.h"
#include "msgbase/jam/jam_base.h"
#include "platform/status.h"

namespace kelto {

// Checks the area, which the caller has opened (openReadOnly) and locked.
// Appends what it finds to `problems` (nothing for a sound area). 0 when
// every record could be read; otherwise the code of the read that failed,
// with the problems found up to there.
Status checkJamBase(JamBase& base, CheckProblems& problems, CheckScope scope = CheckScope::kWhole);

}  // namespace kelto

#endif  // KELTO_MSGBASE_JAM_JAM_BASE_CHECK_H_
