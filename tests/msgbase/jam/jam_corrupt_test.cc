// Damaged JAM areas and misused stores: every case ends with a clear code
// and no stray write, never with a crash, a hang or a read past a buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "msgbase/jam/jam_fixture.h"
#include "msgbase/jam/jam_test_util.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FixtureArea;
using testing::FixtureMessage;
using testing::le32;
using testing::put32At;

// Writes small JAM areas to a scratch directory, breaks chosen bytes, and drives JamBase through
// opening, walking, searching, reading and saving. Each case looks for a definite status or a
// bounded end, and the cases about refusal also compare the three files before and after. The area
// is written again for every case, so damage does not carry over. Loops over messages and lines
// have their own caps, so a walk that runs on fails the test instead of hanging it.
FixtureMessage addressed(const std::string& to, const std::string& text) {
  FixtureMessage m;
  m.subfields = {{2, "Tosser"}, {3, to}, {6, "Subject"}};
  m.text = text;
  return m;
}

class JamCorruptTest : public ::testing::Test {
 protected:
  // Two messages, 1 to "Sysop" and 2 to "Other".
  void writeTwoMessages() {
    FixtureArea area;
    area.messages = {addressed("Sysop", "First\r"), addressed("Other", "Second\r")};
    testing::writeJamArea(scratch.file("AREA"), area);
  }
  // A code other than `expected` is noted as a failure but does not stop the test, and the base is
  // returned even when its open was refused. It refers to `test`, so it must not outlive the
  // fixture.
  std::unique_ptr<JamBase> openArea(uint16_t expected = 0) {
    auto base = JamBase::create(test.platform);
    base->setAreaPath(ShortText(scratch.file("AREA")));
    EXPECT_EQ(base->open().code(), expected);
    return base;
  }
  // Changes one file of the area in place.
  void edit(const char* name, const std::function<void(std::string&)>& change) {
    std::string bytes = scratch.read(name);
    change(bytes);
    scratch.write(name, bytes);
  }
  // Joins the three files into one string, so that a single comparison shows whether any of them
  // changed.
  std::string allFiles() const {
    return scratch.read("AREA.JHR") + "|" + scratch.read("AREA.JDX") + "|" +
           scratch.read("AREA.JDT");
  }

  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

TEST_F(JamCorruptTest, BaseHeaderThatIsNoJamHeaderIsRefusedAtOpen) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    uint16_t code;
  };
  // The base header takes 1024 bytes, so 1000 bytes cut it short. Changing byte 2 turns the
  // signature "JAM" into "JAX" while the length stays right, which gives kBadRecord instead of a
  // read error.
  const Case cases[] = {
      {"empty .JHR", [](std::string& b) { b.clear(); }, errc::kReadPastEnd},
      {"cut in the base header", [](std::string& b) { b.resize(1000); }, errc::kReadPastEnd},
      {"no signature", [](std::string& b) { b[2] = 'X'; }, JamBase::kBadRecord},
  };
  for (const Case& c : cases) {
    writeTwoMessages();
    edit("AREA.JHR", c.change);
    const std::string before = allFiles();
    std::unique_ptr<MessageBase> base;
    // The leading "J" goes in front of the path for openMessageBase. That route only answers yes
    // or no, so the area is opened a second time below to see the code.
    EXPECT_FALSE(openMessageBase(test.platform, base, ShortText("J" + scratch.file("AREA"))))
        << c.what;
    openArea(c.code);
    // Compared after both attempts, so neither way of opening may have created, extended or
    // repaired a file.
    EXPECT_EQ(allFiles(), before) << c.what;
  }
}

// Each damage is read through every reading operation; the status tells
// what was wrong and the walk still ends.
TEST_F(JamCorruptTest, DamagedMessagesGiveAStatusAndTheWalkEnds) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(std::string&)> change;
    uint16_t status;  // of readHeader of message 2
  };
  // Entries take 8 bytes with the header offset in the last 4, so offset 12 of .JDX is where
  // message 2's header offset sits. For the cut .JHR, 1024 + 76 plus the first header's subfield
  // length is where header 2 begins; 40 bytes more leave it short of its fixed 76. An index of 12
  // bytes ends after message 2's CRC, before its offset.
  const Case cases[] = {
      {"index entry past the end of .JHR", "AREA.JDX",
       [](std::string& b) { put32At(b, 12, 0x7FFFFF00); }, errc::kReadPastEnd},
      {"index entry into the middle of a header", "AREA.JDX",
       [](std::string& b) { put32At(b, 12, 1024 + 30); }, JamBase::kBadRecord},
      {"index entry into the base header", "AREA.JDX", [](std::string& b) { put32At(b, 12, 0); },
       JamBase::kBadRecord},
      {".JHR cut inside the second header", "AREA.JHR",
       [](std::string& b) { b.resize(le32(b, 1024 + 8) + 1024 + 76 + 40); }, errc::kReadPastEnd},
      {"index cut to one and a half entries", "AREA.JDX", [](std::string& b) { b.resize(12); },
       errc::kReadPastEnd},
  };
  for (const Case& c : cases) {
    writeTwoMessages();
    edit(c.file, c.change);
    // The open gives 0 in all five cases, because the damage lies behind the base header; it comes
    // to light when message 2 is read.
    auto base = openArea();
    base->setMsgLocation(2);
    base->readHeader();
    EXPECT_EQ(base->lastIoStatus(), c.status) << c.what;
    std::vector<int32_t> walked;
    // Two messages exist, so a sound walk stays well below the cap of 10, and the check after the
    // loop allows at most 2.
    for (base->seekFirst(0); base->seekFound() && walked.size() < 10; base->seekNext()) {
      walked.push_back(base->getMsgNumber());
      base->readHeader();
      base->loadText();
      for (int i = 0; i < 100 && !base->endOfText(); ++i) (void)base->readLine(79);
      EXPECT_TRUE(base->endOfText()) << c.what;
    }
    EXPECT_LE(walked.size(), 2u) << c.what;
    // Message 2 is the one addressed to "Other", and it is the damaged one, so the search must end
    // without offering it.
    base->findAddressedFirst("Other", "");
    EXPECT_FALSE(base->findAddressedFound()) << c.what;
  }
}

TEST_F(JamCorruptTest, SubfieldLengthsPastTheHeaderAreCutToWhatIsThere) {
  struct Case {
    const char* what;
    // A subfield has an 8-byte head with its length at +4, then its data. The first begins at 1024
    // + 76 = 1100, so its length is at 1104. "Tosser" takes 6 bytes, so the second begins at 1100
    // + 8 + 6 = 1114 and its length is at 1118.
    uint32_t fieldLengthAt;  // offset in .JHR of the length to change
    uint32_t value;
  };
  // Header 1 at 1024: subfields 2 "Tosser" (at 1100), 3 "Sysop", 6 "Subject".
  const Case cases[] = {
      {"header subfield length of 4 GB", 1024 + 8, 0xFFFFFFF0},
      {"first subfield running past everything", 1100 + 4, 0xFFFFFFF0},
      {"second subfield longer than the rest", 1100 + 8 + 6 + 4, 5000},
  };
  for (const Case& c : cases) {
    FixtureArea area;
    area.messages = {addressed("Sysop", "First\r")};
    testing::writeJamArea(scratch.file("AREA"), area);
    edit("AREA.JHR", [&](std::string& b) { put32At(b, c.fieldLengthAt, c.value); });
    auto base = openArea();
    base->setMsgLocation(1);
    base->readHeader();
    // An overlong length is cut down rather than reported, so the status stays 0, unlike the
    // damaged index entries above.
    EXPECT_EQ(base->lastIoStatus(), 0) << c.what;
    // Just the first six characters are compared: when the first subfield's length is the damaged
    // one, the name may run on into the bytes behind "Tosser".
    EXPECT_EQ(base->getFrom().view().substr(0, 6), "Tosser") << c.what;
    base->loadText();
    for (int i = 0; i < 100 && !base->endOfText(); ++i) (void)base->readLine(79);
    EXPECT_TRUE(base->endOfText()) << c.what;
  }
}

TEST_F(JamCorruptTest, TextLengthPastTheEndOfTextFileEndsTheText) {
  FixtureArea area;
  area.messages = {addressed("Sysop", "First\rSecond\r")};
  testing::writeJamArea(scratch.file("AREA"), area);
  // Offset 64 of the header at 1024 is the text length. The text really has 6 + 7 = 13 bytes, so
  // both lines must still come out before the end of the file is met.
  edit("AREA.JHR", [](std::string& b) { put32At(b, 1024 + 64, 0xFFFFFF00); });
  auto base = openArea();
  base->setMsgLocation(1);
  base->readHeader();
  base->loadText();
  EXPECT_EQ(base->readLine(79), "First");
  EXPECT_EQ(base->readLine(79), "Second");
  EXPECT_EQ(base->readLine(79), "");
  EXPECT_TRUE(base->endOfText());
  // The lines that exist are delivered, yet the status still tells that the header promised more
  // than .JDT holds.
  EXPECT_EQ(base->lastIoStatus(), errc::kReadPastEnd);
}

// Base message numbers at the ends of the signed range: the walks and the
// search end instead of running on (the sanitizer build checks the
// arithmetic).
TEST_F(JamCorruptTest, BaseNumbersAtTheEndsOfTheRangeWalkAndEnd) {
  // Read as signed 32-bit numbers these are 2147483647, -2147483648, -1 and 0. One step forward
  // from the first or backward from the second would leave the range.
  for (uint32_t baseNumber : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0u}) {
    FixtureArea area;
    area.baseNumber = baseNumber;
    area.messages = {addressed("Sysop", "Only\r")};
    testing::writeJamArea(scratch.file("AREA"), area);
    auto base = openArea();
    const int32_t only = static_cast<int32_t>(baseNumber);
    std::vector<int32_t> forward, backward;
    // The walk starts at the only message's own number, and the cap of 3 lets a walk that wraps
    // round show up as extra entries.
    for (base->seekFirst(only); base->seekFound() && forward.size() < 3; base->seekNext())
      forward.push_back(base->getMsgNumber());
    for (base->seekFirst(only); base->seekFound() && backward.size() < 3; base->seekPrior())
      backward.push_back(base->getMsgNumber());
    EXPECT_EQ(forward, std::vector<int32_t>{only}) << baseNumber;
    EXPECT_EQ(backward, std::vector<int32_t>{only}) << baseNumber;
    std::vector<int32_t> found;
    // The message is addressed to "Sysop"; finding it as "sysop" shows that the search ignores
    // case.
    for (base->findAddressedFirst("sysop", ""); base->findAddressedFound() && found.size() < 3;
         base->findAddressedNext())
      found.push_back(base->getMsgNumber());
    EXPECT_EQ(found, std::vector<int32_t>{only}) << baseNumber;
  }
}

// A header that was read is no composition: what comes from disk cannot make
// the store write past its buffers or store a copy of another message.
TEST_F(JamCorruptTest, SavingWhatIsNoCompositionIsRefused) {
  struct Case {
    const char* what;
    std::function<void(JamBase&)> steps;
    uint16_t code;
  };
  const Case cases[] = {
      {"kludge after a header with 4 GB of subfields, composed without beginning",
       [](JamBase& b) {
         // The read leaves a header claiming 0xFFFFFFF0 bytes of subfields in the store. No
         // beginNewMessage follows, so the kludge has no composition to join and the save is
         // refused.
         b.setMsgLocation(1);
         b.readHeader();
         b.writeKludge("\x01PID: Kelto 1.03");
       },
       errc::kFileNotOpen},
      {"text counter moved past the buffer",
       [](JamBase& b) {
         b.beginNewMessage();
         b.writeLine("Hello");
         b.setTextPosition(9000);
         b.writeLine("more");
       },
       errc::kInvalidParameter},
      {"text counter moved below the spilled bytes",
       [](JamBase& b) {
         // Thirty lines of 200 characters come to at least 6000 bytes, of which part has already
         // left the buffer. Position 10 would lie in that part.
         b.beginNewMessage();
         for (int i = 0; i < 30; ++i) b.writeLine(ShortText(std::string(200, 'b')));
         b.setTextPosition(10);
       },
       errc::kInvalidParameter},
      {"save after reading a text",
       [](JamBase& b) {
         // The composition is begun properly here, but reading message 1 afterwards ends it;
         // without that rule the save would store the text just read as a new message.
         b.beginNewMessage();
         b.setMsgLocation(1);
         b.readHeader();
         b.loadText();
         for (int i = 0; i < 3; ++i) (void)b.readLine(79);
       },
       errc::kFileNotOpen},
  };
  testing::InDirectory here(scratch.path());
  for (const Case& c : cases) {
    FixtureArea area;
    area.messages = {addressed("Sysop", "First\r")};
    testing::writeJamArea(scratch.file("AREA"), area);
    edit("AREA.JHR", [](std::string& b) { put32At(b, 1024 + 8, 0xFFFFFFF0); });
    const std::string before = allFiles();
    auto base = openArea();
    c.steps(*base);
    EXPECT_EQ(base->saveNewMessage().code(), c.code) << c.what;
    EXPECT_EQ(allFiles(), before) << c.what;
    // The refused store is destroyed before the area is opened again, so the save below starts
    // from a fresh one.
    base.reset();
    // The next composition saves normally.
    auto again = openArea();
    again->beginNewMessage();
    again->setTo("Sysop");
    again->writeLine("fine");
    EXPECT_EQ(again->saveNewMessage().code(), 0) << c.what;
    // Number 2 follows directly on the one message in the area, so the refused save used up no
    // number.
    EXPECT_EQ(again->getMsgNumber(), 2) << c.what;
  }
}

}  // namespace
}  // namespace kelto
