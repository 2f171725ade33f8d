/*
 * Breaks off a save at each of its file calls in turn and reads message areas back to find what is
 * damaged. killAtEveryCall() counts the calls of one undisturbed save through callsOf(), then
 * repeats setup, killed save and check once for each call. The readBack functions go through an
 * area with the store's own reading methods and collect message numbers and problems in a
 * ReadBack, which problemText() turns into lines. summarizeCommits() works on a recorded list of
 * calls instead and tells which files were written and committed, and which commits fell under the
 * lock.
 */
#include "msgbase/killed_save.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelto::testing {
namespace {

// A number is reported for each repeat after its first appearance, so one that occurs three times
// gives two problems.
void noteRepeats(ReadBack& report) {
  std::set<int32_t> seen;
  for (int32_t number : report.numbers) {
    if (!seen.insert(number).second) {
      report.problems.push_back("#" + std::to_string(number) + " given twice");
    }
  }
}

// An area without messages gives 0, which max_element could not, as it has nothing to point to.
int32_t highest(const ReadBack& report) {
  return report.numbers.empty() ? 0
                                : *std::max_element(report.numbers.begin(), report.numbers.end());
}

// Walks a Hudson board or a JAM area from `first` on: each message's header
// read (status() 0, headerNumber() the number walked to) and its whole text
// read through readChar (status() 0 again).
template <typename Base, typename Status, typename HeaderNumber>
ReadBack walk(Base& base, int32_t first, Status status, HeaderNumber headerNumber) {
  ReadBack report;
  for (base.seekFirst(first); base.seekFound(); base.seekNext()) {
    const int32_t number = base.getMsgNumber();
    report.numbers.push_back(number);
    const std::string at = "#" + std::to_string(number) + ": ";
    base.readHeader();
    if (status() != 0) {
      report.problems.push_back(at + "header unreadable, " + std::to_string(status()));
      // The number stays in the list although its text is not tried, so the message still counts
      // in the comparisons of totals.
      continue;
    }
    if (headerNumber() != number) report.problems.push_back(at + "header of another number");
    base.loadText();
    while (!base.endOfText()) base.readChar();
    // Asked only after the whole text has been drained, so a failure in a later part of it is seen
    // too.
    if (status() != 0) report.problems.push_back(at + "text missing, " + std::to_string(status()));
  }
  noteRepeats(report);
  return report;
}

}  // namespace

ReadBack readBackHudson(HudsonBase& base, bool counters) {
  ReadBack report = walk(
      base, 1, [&] { return base.readStatus(); }, [&] { return base.getMsgNumber(); });
  // Without counters only the messages themselves are judged, and stored totals may differ from
  // what was found.
  if (!counters) return report;
  const int32_t count = static_cast<int32_t>(report.numbers.size());
  if (base.checkFiles() != 0) report.problems.push_back("record files disagree");
  if (base.getHighMsgNumber() != highest(report)) {
    report.problems.push_back("highest counted " + std::to_string(base.getHighMsgNumber()) +
                              ", found " + std::to_string(highest(report)));
  }
  if (base.getTotalMessages() != count || base.countMessages() != count) {
    report.problems.push_back("total " + std::to_string(base.getTotalMessages()) + ", board " +
                              std::to_string(base.countMessages()) + ", found " +
                              std::to_string(count));
  }
  return report;
}

ReadBack readBackJam(JamBase& base, bool counters) {
  ReadBack report = walk(
      base, 0, [&] { return base.lastIoStatus(); },
      [&] { return static_cast<int32_t>(base.header().messageNumber); });
  if (!counters) return report;
  const JamBaseHeader& header = base.baseHeader();
  if (header.activeMessages != report.numbers.size()) {
    report.problems.push_back("active count " + std::to_string(header.activeMessages) + ", found " +
                              std::to_string(report.numbers.size()));
  }
  // The counter may run ahead of the messages but not lag behind: with 3 found, 5 passes and 2 is
  // a problem.
  if (header.modCounter < report.numbers.size()) {
    report.problems.push_back("modification counter " + std::to_string(header.modCounter) +
                              " below the messages found");
  }
  return report;
}

ReadBack readBackNetmail(FidoMsgDir& dir, const std::string& lastLine) {
  ReadBack report;
  dir.scanMessageNumbers();
  for (dir.seekFirst(1); dir.seekFound(); dir.seekNext()) {
    const int32_t number = dir.getMsgNumber();
    report.numbers.push_back(number);
    const std::string at = "#" + std::to_string(number) + ": ";
    dir.readHeader();
    if (dir.lastError() != 0) {
      report.problems.push_back(at + "unreadable, " + std::to_string(dir.lastError()));
      continue;
    }
    dir.loadText();
    std::string last;
    while (!dir.endOfText()) {
      const std::string line = dir.readLine(255).str();
      // A line counts only if the text goes on after it, so the piece that reaches the end is
      // ignored. Of three lines read, the second is compared with lastLine.
      if (!dir.endOfText()) last = line;
    }
    if (last != lastLine) report.problems.push_back(at + "text cut short");
  }
  noteRepeats(report);
  return report;
}

std::string problemText(const ReadBack& report) {
  std::string text;
  for (const std::string& problem : report.problems) text += problem + "\n";
  return text;
}

std::vector<FileCall> callsOf(FaultyFiles& files, const std::function<void()>& run) {
  files.recordCalls(true);
  // The journal may already hold earlier calls, so only those from this position on are returned,
  // as a copy.
  const size_t from = files.journal().size();
  run();
  files.recordCalls(false);
  return {files.journal().begin() + static_cast<std::ptrdiff_t>(from), files.journal().end()};
}

CommitSummary summarizeCommits(const std::vector<FileCall>& calls, std::string_view lockedFile) {
  CommitSummary summary;
  bool locked = false;
  for (const FileCall& call : calls) {
    // The lock state is a flag and not a depth: one unlock of the file ends it, however many locks
    // came before.
    if (call.name == lockedFile && call.op == FileOp::kLock) locked = true;
    if (call.name == lockedFile && call.op == FileOp::kUnlock) locked = false;
    if (call.op == FileOp::kWrite) summary.written.insert(call.name);
    if (call.op != FileOp::kCommit) continue;
    summary.committed.insert(call.name);
    // Unlike the two sets, this list keeps order and repeats.
    if (locked) summary.committedUnderLock.push_back(call.name);
  }
  return summary;
}

size_t killAtEveryCall(FaultyFiles& files, const std::function<void()>& setup,
                       const std::function<void(int)>& killedSave,
                       const std::function<void()>& check) {
  setup();
  // 0 asks the callback for a save that is not killed. Its calls set how many rounds follow, so
  // killedSave must count from the same point.
  const size_t calls = callsOf(files, [&] { killedSave(0); }).size();
  EXPECT_GT(calls, 3u);
  for (int k = 1; k <= static_cast<int>(calls); ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    setup();
    killedSave(k);
    // The kill has to be lifted before check(), or reading the area back would fail as well.
    files.clearFaults();
    check();
  }
  return calls;
}

}  // namespace kelto::testing
