// Feeds arbitrary bytes to the JAM store as the four files of an area, held
// in memory, and drives the reading side over them: first as keltomsg does
// (list, show, check, as text and as JSON: fuzz/keltomsg_drive.h), saves
// two reports into a copy of the area as it is (keltomsg_drive.h again),
// then walks both ways, header and text reading, the addressee search,
// last-read records, and (chosen by the first byte) rewriting, deleting and
// saving into the damaged area.
//
// Input: flags (1 byte), readLine width (1), .JDX length (2), .JDT length
// (2), .JLR length (2), then the .JDX, .JDT and .JLR bytes and, as the rest,
// .JHR. Flag 80h puts a well-formed base header in front of that .JHR so that
// the search starts past the signature check; flag 40h makes the reports
// echomail. The readLine width is also keltomsg's terminal width and the
// number of lines of each report (past 4000 bytes a report goes through a
// spill file, a named one when the width is odd).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "keltomsg_drive.h"
#include "msgbase/jam/jam_base.h"
#include "platform/platform.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_files.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"
#include "shared/coding.h"

namespace {

using namespace kelto;

// Reads the body of the current message to its end (bounded, to catch a
// text that never ends).
void readBody(JamBase& base, uint8_t width) {
  base.loadText();
  for (int lines = 0; lines < 100000 && !base.endOfText(); ++lines) (void)base.readLine(width);
  if (!base.endOfText()) __builtin_trap();
}

void readCurrent(JamBase& base, uint8_t width) {
  base.readHeader();
  (void)base.getFrom();
  (void)base.getTo();
  (void)base.getSubject();
  (void)base.getDate();
  (void)base.getTime();
  NetAddress address;
  base.getOrig(address);
  base.getDest(address);
  readBody(base, width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t flags = data[0];
  const uint8_t width = data[1];
  const size_t idxLength = getLe16(data + 2);
  const size_t txtLength = getLe16(data + 4);
  const size_t lrLength = getLe16(data + 6);
  std::string_view input(reinterpret_cast<const char*>(data) + 8, size - 8);

  using fuzzing::take;
  testing::MemoryFiles files;
  const std::string area = "C:\\JAM\\AREA";
  files.contents[area + ".jdx"] = take(input, idxLength);
  files.contents[area + ".jdt"] = take(input, txtLength);
  files.contents[area + ".jlr"] = take(input, lrLength);
  std::string jhr;
  if (flags & 0x80) {
    jhr.assign(1024, '\0');
    jhr.replace(0, 4, std::string("JAM\0", 4));
    jhr[20] = 1;  // base message number 1
  }
  jhr += std::string(input);
  files.contents[area + ".jhr"] = jhr;

  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  fuzzing::driveKeltomsg(files, "J" + area, width, flags);
  {
    testing::MemoryFiles damaged = files.copy();
    damaged.namedWorkFiles = width % 2 == 1;
    fuzzing::saveIntoDamaged(damaged, "J" + area, flags & 0x40 ? MailType::kEcho : MailType::kLocal,
                             width);
  }

  std::unique_ptr<JamBase> base = JamBase::create(platform);
  if (base == nullptr) return 0;
  base->setAreaPath(ShortText(area));
  if (!base->open().ok()) return 0;

  const int32_t high = base->getHighMsgNumber();
  int steps = 0;
  for (base->seekFirst(0); base->seekFound() && steps < 3000; base->seekNext(), ++steps)
    readCurrent(*base, width);
  if (flags & 0x01) {
    steps = 0;
    for (base->seekFirst(high); base->seekFound() && steps < 3000; base->seekPrior(), ++steps)
      base->readHeader();
  }
  if (flags & 0x02) {
    steps = 0;
    for (base->findAddressedFirst("Sysop", "alias"); base->findAddressedFound() && steps < 3000;
         base->findAddressedNext(), ++steps)
      readCurrent(*base, width);
  }
  if (flags & 0x04) {
    for (int32_t user = 0; user < 4; ++user) (void)base->getLastRead(user);
    base->setLastRead(width, high);
  }
  if (flags & 0x08) {
    base->seekFirst(0);
    base->readHeader();
    base->setReceived(true);
    base->rewriteHeader();
    base->deleteMessage();
    (void)base->countMessages();
  }
  if (flags & 0x10) {
    base->seekFirst(0);
    base->readHeader();
    base->loadText();
    base->setTextPosition(static_cast<int32_t>(width) * 37);
    for (int i = 0; i < 300 && !base->endOfText(); ++i) (void)base->readChar();
  }
  if (flags & 0x20) {
    // A save into the damaged area, right after reading (refused) and after
    // a proper start.
    (void)base->saveNewMessage();
    base->beginNewMessage();
    base->setTo("Sysop");
    base->writeKludge("\x01PID: fuzz");
    base->writeLine("body");
    (void)base->saveNewMessage();
    base->seekFirst(high + 1);
    readCurrent(*base, width);
  }
  (void)base->close();
  return 0;
}
