// What a reader finds in a message store, through the store's own reading
// operations, and whether the store is consistent: for tests that stop a
// save half-way and look at what it left (the crash sweep).
#ifndef KELTO_TESTS_MSGBASE_STORE_CHECK_H_
#define KELTO_TESTS_MSGBASE_STORE_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/hudson/hudson_base.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/netmail/fido_msg_dir.h"

namespace kelto::testing {

struct StoreReport {
  std::vector<int32_t> numbers;       // of the messages a reader finds, in order
  std::vector<std::string> problems;  // what a reader trips over; none when sound
};

// Walks the base's board: every message's header and whole text read back,
// and no number comes twice. With `counters`, also: the five files agree,
// and MSGINFO.BBS counts what is there (highest number, total, the board's
// count; the base holds this board only).
StoreReport checkHudson(HudsonBase& base, bool counters);

// Walks the area: every message's header and whole text read back, each
// number is its index entry's. With `counters`, also: the active count is
// the number of messages and the modification counter no lower.
StoreReport checkJam(JamBase& base, bool counters);

// Walks the directory: every message's header reads and its text ends with
// `lastLine` (so it is whole); numbers are file names and never repeat.
StoreReport checkNetmail(FidoMsgDir& dir, const std::string& lastLine);

// The problems of a report, one per line, for a failure message.
std::string describe(const StoreReport& report);

}  // namespace kelto::testing

#endif  // KELTO_TESTS_MSGBASE_STORE_CHECK_H_
