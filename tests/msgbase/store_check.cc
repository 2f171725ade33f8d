/*
 * Walks a message store from its first message to its last, reading each header and then the text,
 * and gathers the numbers found and the problems met in a report. A bad header ends the work on
 * that message but not the walk. Repeated numbers are looked for once the walk is over, and the
 * Hudson and JAM checks can then hold the store's own counters against what was found.
 */
#include "msgbase/store_check.h"

#include <algorithm>
#include <set>

namespace kelto::testing {
namespace {

// The first sight of a number passes and each later one is reported, so a number found three times
// gives two problems.
void noteRepeats(StoreReport& report) {
  std::set<int32_t> seen;
  for (int32_t number : report.numbers) {
    if (!seen.insert(number).second) {
      report.problems.push_back("#" + std::to_string(number) + " given twice");
    }
  }
}

// An empty report gives 0, because max_element would return the end iterator, which must not be
// dereferenced.
int32_t highest(const StoreReport& report) {
  return report.numbers.empty()
             ? 0
             : *std::max_element(report.numbers.begin(), report.numbers.end());
}

}  // namespace

StoreReport checkHudson(HudsonBase& base, bool counters) {
  StoreReport report;
  for (base.seekFirst(1); base.seekFound(); base.seekNext()) {
    const int32_t number = base.getMsgNumber();
    // Noted before the header is read, so a message with an unreadable header still enters the
    // counts compared below.
    report.numbers.push_back(number);
    const std::string at = "#" + std::to_string(number) + ": ";
    base.readHeader();
    if (base.readStatus() != 0) {
      report.problems.push_back(at + "header unreadable, " + std::to_string(base.readStatus()));
      continue;
    }
    if (base.getMsgNumber() != number) report.problems.push_back(at + "header of another number");
    // The characters are dropped: the text is read to its end only so that readStatus can tell
    // whether all of it was there.
    base.loadText();
    while (!base.endOfText()) base.readChar();
    if (base.readStatus() != 0) {
      report.problems.push_back(at + "text missing, " + std::to_string(base.readStatus()));
    }
  }
  noteRepeats(report);
  if (!counters) return report;
  const int32_t count = static_cast<int32_t>(report.numbers.size());
  if (base.checkFiles() != 0) report.problems.push_back("record files disagree");
  if (base.getHighMsgNumber() != highest(report)) {
    report.problems.push_back("highest counted " + std::to_string(base.getHighMsgNumber()) +
                              ", found " + std::to_string(highest(report)));
  }
  // Both counters must equal the messages found; a total of 3 and a board count of 2 with 2 found
  // is reported.
  if (base.getTotalMessages() != count || base.countMessages() != count) {
    report.problems.push_back("total " + std::to_string(base.getTotalMessages()) + ", board " +
                              std::to_string(base.countMessages()) + ", found " +
                              std::to_string(count));
  }
  return report;
}

StoreReport checkJam(JamBase& base, bool counters) {
  StoreReport report;
  for (base.seekFirst(0); base.seekFound(); base.seekNext()) {
    const int32_t number = base.getMsgNumber();
    report.numbers.push_back(number);
    const std::string at = "#" + std::to_string(number) + ": ";
    base.readHeader();
    if (base.lastIoStatus() != 0) {
      report.problems.push_back(at + "header unreadable, " + std::to_string(base.lastIoStatus()));
      continue;
    }
    if (static_cast<int32_t>(base.header().messageNumber) != number) {
      report.problems.push_back(at + "header of another number");
    }
    base.loadText();
    while (!base.endOfText()) base.readChar();
    if (base.lastIoStatus() != 0) {
      report.problems.push_back(at + "text missing, " + std::to_string(base.lastIoStatus()));
    }
  }
  noteRepeats(report);
  if (!counters) return report;
  const JamBaseHeader& header = base.baseHeader();
  if (header.activeMessages != report.numbers.size()) {
    report.problems.push_back("active count " + std::to_string(header.activeMessages) +
                              ", found " + std::to_string(report.numbers.size()));
  }
  // Only a counter that is too low is a problem: 5 for 4 messages passes, 3 does not.
  if (header.modCounter < report.numbers.size()) {
    report.problems.push_back("modification counter " + std::to_string(header.modCounter) +
                              " below the messages found");
  }
  return report;
}

StoreReport checkNetmail(FidoMsgDir& dir, const std::string& lastLine) {
  StoreReport report;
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
    // The read that reaches the end does not replace last, which keeps the line before it. If the
    // very first read reaches the end, last stays empty.
    while (!dir.endOfText()) {
      const std::string line = dir.readLine(255).str();
      if (!dir.endOfText()) last = line;
    }
    if (last != lastLine) report.problems.push_back(at + "text cut short");
  }
  noteRepeats(report);
  return report;
}

// A report without problems gives an empty string; otherwise the last problem ends in a line break
// too.
std::string describe(const StoreReport& report) {
  std::string text;
  for (const std::string& problem : report.problems) text += problem + "\n";
  return text;
}

}  // namespace kelto::testing
