// What a killed save leaves, for the tests that stop a save half-way and
// look at what it left (the crash sweep, the mend tests): what a reader
// finds in the store, read back through the store's own reading
// operations, and the sweep that kills a save at each of its calls in turn.
#ifndef KELTO_TESTS_MSGBASE_KILLED_SAVE_H_
#define KELTO_TESTS_MSGBASE_KILLED_SAVE_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson/hudson_base.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/netmail/fido_msg_dir.h"
#include "platform/testing/faulty_files.h"

namespace kelto::testing {

struct ReadBack {
  std::vector<int32_t> numbers;       // of the messages a reader finds, in order
  std::vector<std::string> problems;  // what a reader trips over; none when sound
};

// Walks the base's board: every message's header and whole text read back,
// and no number comes twice. With `counters`, also: the five files agree,
// and MSGINFO.BBS counts what is there (highest number, total, the board's
// count; the base holds this board only).
ReadBack readBackHudson(HudsonBase& base, bool counters);

// Walks the area: every message's header and whole text read back, each
// number is its index entry's. With `counters`, also: the active count is
// the number of messages and the modification counter no lower.
ReadBack readBackJam(JamBase& base, bool counters);

// Walks the directory: every message's header reads and its text ends with
// `lastLine` (so it is whole); numbers are file names and never repeat.
ReadBack readBackNetmail(FidoMsgDir& dir, const std::string& lastLine);

// The problems of a report, one per line, for a failure message.
std::string problemText(const ReadBack& report);

// The calls that `run` makes through `files`, in order.
std::vector<FileCall> callsOf(FaultyFiles& files, const std::function<void()>& run);

// What a run's calls wrote and committed: the files written, the commits of
// each file, and the commits made while `lockedFile` was locked.
struct CommitSummary {
  std::set<std::string> written;
  std::multiset<std::string> committed;
  std::vector<std::string> committedUnderLock;
};
CommitSummary summarizeCommits(const std::vector<FileCall>& calls, std::string_view lockedFile);

// The crash sweep: counts the calls of killedSave(0), a save that runs
// through; then for every k, setup(), killedSave(k) (a save that calls
// files.failFrom(k) right before it saves, so that it dies at its k-th call
// on), and, with the faults cleared, check(). Returns the number of kill
// points (the calls of the save).
size_t killAtEveryCall(FaultyFiles& files, const std::function<void()>& setup,
                       const std::function<void(int)>& killedSave,
                       const std::function<void()>& check);

}  // namespace kelto::testing

#endif  // KELTO_TESTS_MSGBASE_KILLED_SAVE_H_
