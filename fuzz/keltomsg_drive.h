// What the store read fuzzers share: keltomsg's commands run over a store
// held in memory, then a save into that store as it is, with the properties
// every run must keep.
#ifndef KELTO_FUZZ_KELTOMSG_DRIVE_H_
#define KELTO_FUZZ_KELTOMSG_DRIVE_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "keltomsg/keltomsg.h"
#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_format.h"
#include "msgbase/message_base.h"
#include "msgbase/netmail/fido_msg_format.h"
#include "platform/platform.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_files.h"
#include "platform/testing/recording_output.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto::fuzzing {

// Stops the run as a finding, saying which property failed (and what
// keltomsg said, where it said something).
[[noreturn]] inline void trap(const std::string& what, std::string_view said = {}) {
  std::fprintf(stderr, "%s\n%.*s", what.c_str(), static_cast<int>(said.size()), said.data());
  __builtin_trap();
}

// Takes up to `count` bytes from the front of `input`.
inline std::string take(std::string_view& input, size_t count) {
  count = std::min(count, input.size());
  std::string part(input.substr(0, count));
  input.remove_prefix(count);
  return part;
}

// Runs list, show (last, the first, and message `pick`), check, boards for
// a Hudson area, and show and list again as JSON, over `area` in `files` as
// keltomsg runs them, on a terminal `columns` wide. Traps when a run gives
// an exit code other than 0, 1 and 2, when a JSON line is no object, or
// when any run has changed a file.
inline void driveKeltomsg(testing::MemoryFiles& files, const std::string& area, int columns,
                          int pick) {
  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  const auto before = files.contents;
  const std::vector<std::vector<std::string>> commands = {
      {"list", area},
      {"show", area, "last"},
      {"show", area, "1"},
      {"show", area, std::to_string(pick)},
      {"check", area},
      {"--json", "list", area},
      {"--json", "show", area, "last"},
      {"--json", "check", area},
      {"boards", area.size() > 4 ? area.substr(4) : area},
  };
  for (const std::vector<std::string>& words : commands) {
    testing::RecordingOutput out, err;
    out.columns = columns;
    out.utf8 = columns % 2 == 0;
    const int code = runKeltomsg(platform, out, err, words);
    if (code < 0 || code > 2) trap("keltomsg gave an exit code other than 0, 1 and 2");
    if (words[0] == "--json") {
      size_t start = 0;
      for (size_t end; (end = out.text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (out.text[start] != '{' || out.text[end - 1] != '}') trap("a JSON line is no object");
      }
      if (start != out.text.size()) trap("JSON output does not end with a line end");
    }
  }
  if (files.contents != before) trap("a reader changed a file");
}

// The line `line` of the body of report `report` (plain ASCII, so that it
// stands in keltomsg's JSON as it is).
inline std::string reportLine(int report, int line) {
  return "Report " + std::to_string(report) + " saved into a damaged base, line " +
         std::to_string(line);
}

// The store of `area` opened read-only; null when it cannot be.
inline std::unique_ptr<MessageBase> openForReading(Platform& platform, const std::string& area) {
  std::unique_ptr<MessageBase> base = createMessageBase(platform, area[0]);
  if (base == nullptr) return nullptr;
  base->setAreaPath(ShortText(std::string_view(area).substr(1)));
  if (!base->openReadOnly().ok()) return nullptr;
  return base;
}

// The message numbers of the store as a reader finds them, in its files'
// order, deleted messages included: for a Hudson base every header of every
// board, for the other stores the messages a walk meets. Traps on a walk
// that never ends.
inline std::multiset<int32_t> numbersInBase(Platform& platform, const std::string& area) {
  std::multiset<int32_t> numbers;
  std::unique_ptr<MessageBase> base = openForReading(platform, area);
  if (base == nullptr) return numbers;
  if (auto* hudson = dynamic_cast<HudsonBase*>(base.get())) {
    const Result<uint32_t> size = hudson->fileSize(HudsonBase::BaseFile::kHeaders);
    const uint32_t headers = size.ok() ? *size / hudson::kHeaderSize : 0;
    for (uint32_t i = 0; i < headers; ++i) {
      hudson->setMsgLocation(static_cast<int32_t>(i));
      hudson->readHeader();
      if (hudson->readStatus() != 0) break;
      numbers.insert(hudson->header().msgNum);
    }
  } else {
    int steps = 0;
    for (base->walkFirst(); base->walkFound(); base->walkNext()) {
      if (++steps > 100000) trap("a walk that never ends");
      numbers.insert(base->getMsgNumber());
    }
  }
  closeMessageBase(base);
  return numbers;
}

// Whether the current message's body reads to its end without damage and
// holds the lines of report `report` in their order.
inline bool holdsReport(MessageBase& base, int report, int lines) {
  std::string text;
  base.loadText();
  for (int read = 0; read < (4 << 20) && !base.endOfText(); ++read) {
    text.push_back(static_cast<char>(base.readChar()));
  }
  if (!base.readProblem().empty()) return false;
  size_t at = 0;
  for (int line = 0; line < lines; ++line) {
    at = text.find(reportLine(report, line) + "\r", at);
    if (at == std::string::npos) return false;
  }
  return true;
}

// Whether a reader finds report `report` whole under `number`: through the
// seek that readers use, or, where damage before it misleads the seek, by
// walking the store.
inline bool findsReport(Platform& platform, const std::string& area, int32_t number, int report,
                        int lines) {
  std::unique_ptr<MessageBase> base = openForReading(platform, area);
  if (base == nullptr) return false;
  bool found = false;
  base->seekFirst(number);
  if (base->seekFound() && base->getMsgNumber() == number) {
    base->readHeader();
    found = base->readProblem().empty() && holdsReport(*base, report, lines);
  }
  int steps = 0;
  for (base->walkFirst(); !found && base->walkFound() && ++steps <= 100000; base->walkNext()) {
    found = base->getMsgNumber() == number && holdsReport(*base, report, lines);
  }
  closeMessageBase(base);
  return found;
}

// Saves report `report`, of `lines` lines, into `area` as Kelto's composer
// does: the store opened for writing, the body, then the header, saved.
// The number it was given, or 0 when the store refused to open or to save.
inline int32_t saveReport(Platform& platform, const std::string& area, MailType type, int lines,
                          int report) {
  std::unique_ptr<MessageBase> base;
  if (!openMessageBase(platform, base, ShortText(area))) return 0;
  base->setMailType(type);
  base->beginNewMessage();
  base->setEchoed(type == MailType::kEcho);
  base->setOrig(NetAddress{2, 280, 5, 1});
  base->setDest(NetAddress{2, 280, 7, 0});
  base->writeLine("\x01MSGID: 2:280/5.1 0badf00d");
  for (int line = 0; line < lines; ++line) base->writeLine(ShortText(reportLine(report, line)));
  base->setFrom("Kelto");
  base->setTo("Sysop");
  base->setSubject("VIP Caller!");
  base->setDate("01-01-24");
  base->setTime("12:00");
  base->setLocal(true);
  base->setPrivate(type != MailType::kEcho);
  base->writeKludge("\x01PID: Kelto 1.03");
  const Status saved = base->saveNewMessage();
  const int32_t number = base->getMsgNumber();
  closeMessageBase(base);
  if (!saved.ok()) return 0;
  if (number <= 0) trap("a save said 0 and gave no number");
  return number;
}

// What keltomsg check says of the store: sound (exit code 0), nothing but
// what a killed save of Kelto's leaves and its next save mends, or damage
// of any other kind (or none that it could read). `said` gets its lines.
enum class Checked { kSound, kMendable, kDamaged };
inline Checked checkStore(Platform& platform, const std::string& area, std::string* said) {
  testing::RecordingOutput out, err;
  const int code = runKeltomsg(platform, out, err, {"--json", "check", area});
  *said = out.text + err.text;
  if (code == kKeltomsgDone) return Checked::kSound;
  if (code != kKeltomsgFoundProblems) return Checked::kDamaged;
  // A problem a save mends is a line with a "mend" field.
  size_t start = 0;
  for (size_t end; (end = out.text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line = std::string_view(out.text).substr(start, end - start);
    if (line.find("\"problem\":") != std::string_view::npos &&
        line.find("\"mend\":") == std::string_view::npos) {
      return Checked::kDamaged;
    }
  }
  return Checked::kMendable;
}

// Whether keltomsg list reads the whole store without meeting damage.
inline bool listsWithoutDamage(Platform& platform, const std::string& area) {
  testing::RecordingOutput out, err;
  return runKeltomsg(platform, out, err, {"list", area}) == kKeltomsgDone;
}

// Saves two reports into the store in `files` as it is, damage and all,
// each with `lines` lines (the mending and the refusals of the writing side
// meet every kind of damage this way). A save may refuse. One that says it
// saved must have given a number no save before it gave, and a reader must
// find the message under that number with its whole text. Where readers
// find the store sound, or find only what a killed save leaves (keltomsg
// check finds nothing else, keltomsg list meets no damage), more holds, as
// after a killed save: keltomsg show (the seek by number, through the
// store's index) shows the message, its number is given once among all the
// store's messages, and the store is sound once a save has succeeded.
// Damage of other kinds (a record inside the store that claims another
// number) can mislead the numbering of a store that looks at no more than
// its last records at each save; there the saves must still find their
// messages whole, and neither crash nor hang. Traps otherwise, and when a
// save leaves a named work file or a handle open behind it, or a reader
// changes a file.
inline void saveIntoDamaged(testing::MemoryFiles& files, const std::string& area, MailType type,
                            int lines) {
  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  std::string said;
  const bool likeKilledSave = checkStore(platform, area, &said) != Checked::kDamaged &&
                              listsWithoutDamage(platform, area);
  std::set<int32_t> given;
  for (int report = 1; report <= 2; ++report) {
    const int32_t number = saveReport(platform, area, type, lines, report);
    if (!files.workFilesLeft().empty()) trap("a save left a named work file");
    if (files.openHandles() != 0) trap("a save left a handle open");
    if (number == 0) continue;
    const std::string saved = "message #" + std::to_string(number) + ": ";
    if (!given.insert(number).second) trap(saved + "given by both saves");
    // A netmail directory that holds 31999.MSG gets 32000.MSG, a number its
    // scan does not count (the format notes say so): no reader of the
    // store walks to it, so there is nothing to show.
    if (area[0] == 'F' && number > kFidoHighestNumber) continue;

    const auto before = files.contents;
    if (!findsReport(platform, area, number, report, lines)) {
      trap(saved + "a reader does not find it with its whole text");
    }
    if (likeKilledSave) {
      testing::RecordingOutput out, err;
      const int code =
          runKeltomsg(platform, out, err, {"--json", "show", area, std::to_string(number)});
      if (code != kKeltomsgDone) trap(saved + "keltomsg cannot show it", err.text);
      size_t at = 0;
      for (int line = 0; line < lines; ++line) {
        at = out.text.find("\"text\":\"" + reportLine(report, line) + "\"}", at);
        if (at == std::string::npos)
          trap(saved + "keltomsg shows it without all its text", out.text);
      }
    }
    if (files.contents != before) trap(saved + "a reader changed a file");
  }
  if (!likeKilledSave || given.empty()) return;
  const std::multiset<int32_t> after = numbersInBase(platform, area);
  for (int32_t number : given) {
    if (area[0] == 'F' && number > kFidoHighestNumber) continue;  // not walked to, as above
    if (after.count(number) != 1) trap("#" + std::to_string(number) + " is not given once");
  }
  if (checkStore(platform, area, &said) != Checked::kSound) {
    trap("a save left the store unsound after a killed save's leftovers", said);
  }
}

}  // namespace kelto::fuzzing

#endif  // KELTO_FUZZ_KELTOMSG_DRIVE_H_
