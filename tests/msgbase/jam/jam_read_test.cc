// Reading JAM areas: messages of Kelto's own and areas written by other
// programs (hand-built fixtures), walking, searching, maintenance.
#include <gtest/gtest.h>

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

// Subfield 2 is the sender, 3 the addressee and 6 the subject. The subject is made from the
// addressee, and the date is fixed. Tests that need a received message pass an attribute with bit
// 3 set as well, 0x00800008.
FixtureMessage message(const std::string& to, const std::string& text,
                       uint32_t attribute = 0x00800000) {
  FixtureMessage m;
  m.subfields = {{2, "Tosser"}, {3, to}, {6, "About " + to}};
  m.text = text;
  m.attribute = attribute;
  m.dateWritten = testing::civilSeconds(1995, 3, 5, 7, 4, 9);
  return m;
}

// Each openArea call gives a new JamBase on the same files. Tests that change an area read it back
// through a second object, or straight from the scratch files, so that they see what reached the
// disk and not what the first object still holds in memory.
class JamReadTest : public ::testing::Test {
 protected:
  std::unique_ptr<JamBase> openArea() {
    auto base = JamBase::create(test.platform);
    base->setAreaPath(ShortText(scratch.file("AREA")));
    EXPECT_EQ(base->open().code(), 0);
    return base;
  }

  // Numbers 100..105: 101 deleted, 103 without addressee.
  void writeSampleArea() {
    // Six messages, five of them active. The walking, searching, deleting and rewriting tests rely
    // on these numbers and on their order, so a message added here shifts their expected values.
    FixtureArea area;
    area.baseNumber = 100;
    area.messages.push_back(message("Sysop", "First\r"));
    FixtureMessage gone = message("Sysop", "Gone\r");
    gone.deleted = true;
    area.messages.push_back(gone);
    area.messages.push_back(message("John Doe", "Third\r", 0x00800008));  // received
    FixtureMessage nobody = message("", "Nobody\r");
    // Replacing the whole list removes subfield 3, so the fixture writes FFFFFFFFh as the index
    // CRC. The message is not deleted and still counts as active, but a walk passes over it.
    nobody.subfields = {{2, "Tosser"}};
    area.messages.push_back(nobody);
    // Lower case on purpose: the index CRC is the same as for "John Doe", which the search test
    // needs.
    area.messages.push_back(message("john doe", "Fifth\r"));
    area.messages.push_back(message("Alias", "Sixth\r"));
    testing::writeJamArea(scratch.file("AREA"), area);
  }

  // Walks the area forwards with seekFirst/seekNext.
  static std::vector<int32_t> walk(JamBase& base, int32_t from) {
    std::vector<int32_t> numbers;
    // The start number need not exist: seekFirst settles on the first entry at or after it that
    // stands for a message, or finds nothing.
    for (base.seekFirst(from); base.seekFound(); base.seekNext())
      numbers.push_back(base.getMsgNumber());
    return numbers;
  }

  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

TEST_F(JamReadTest, OwnMessageReadsBackWithControlLinesFirst) {
  auto base = JamBase::create(test.platform);
  base->setAreaPath(ShortText(scratch.file("AREA")));
  // The scratch directory starts without an area, so the files have to be created before open can
  // succeed.
  ASSERT_EQ(base->createBase(0, 0).code(), 0);
  ASSERT_EQ(base->open().code(), 0);
  base->setMailType(MailType::kNet);
  base->beginNewMessage();
  base->setOrig(NetAddress{2, 240, 100, 0});
  base->setDest(NetAddress{2, 240, 100, 7});
  base->writeKludge("\x01MSGID: 2:240/100 0badcafe");
  base->writeKludge("\x01PID: Kelto 1.03");
  // The literal is split because F is a hex digit: written in one piece, the escape would swallow
  // it and no longer mean the byte 01h.
  base->writeKludge(
      "\x01"
      "FLAGS DIR");
  base->writeLine("Hello there");
  base->writeLine("last");
  base->setFrom("Kelto");
  base->setTo("Sysop");
  base->setSubject("VIP Caller");
  base->setDate("03-05-95");
  base->setTime("07:04");
  base->setCrash(true);
  base->setCost(12);
  base->setReplyTo(77);
  ASSERT_EQ(base->saveNewMessage().code(), 0);

  auto reader = openArea();
  reader->seekFirst(1);
  ASSERT_TRUE(reader->seekFound());
  reader->readHeader();
  EXPECT_EQ(reader->lastIoStatus(), 0);
  EXPECT_EQ(reader->getFrom(), "Kelto");
  EXPECT_EQ(reader->getTo(), "Sysop");
  EXPECT_EQ(reader->getSubject(), "VIP Caller");
  EXPECT_EQ(reader->getDate(), "03-05-95");
  // The hour comes back padded with a blank, not with the zero that setTime was given.
  EXPECT_EQ(reader->getTime(), " 7:04");
  EXPECT_EQ(reader->getCost(), 12);
  EXPECT_EQ(reader->getReplyTo(), 77);
  EXPECT_TRUE(reader->isCrash());
  EXPECT_FALSE(reader->isLocal());
  EXPECT_TRUE(reader->isEchoed());
  EXPECT_FALSE(reader->isReturnReceipt());
  NetAddress orig, dest;
  reader->getOrig(orig);
  reader->getDest(dest);
  EXPECT_EQ(orig, (NetAddress{2, 240, 100, 0}));
  EXPECT_EQ(dest, (NetAddress{2, 240, 100, 7}));

  reader->loadText();
  std::vector<std::string> lines;
  while (!reader->endOfText()) lines.push_back(reader->readLine(79).str());
  // The three control lines come first, in the order they were written, then the body. Each keeps
  // its leading 01h byte.
  const std::vector<std::string> expected = {"\x01MSGID: 2:240/100 0badcafe", "\x01PID: Kelto 1.03",
                                             "\x01"
                                             "FLAGS DIR",
                                             "Hello there", "last"};
  EXPECT_EQ(lines, expected);

  // Loading again starts over from the first line. readTextLine then passes over the control lines
  // and returns the first line of the body.
  reader->loadText();
  EXPECT_EQ(reader->readTextLine(79), "Hello there");
}

TEST_F(JamReadTest, ForeignSubfieldsReadAsTheTableSays) {
  FixtureArea area;
  FixtureMessage m;
  m.attribute = 0x00002000;  // file attached
  // With the file attached bit set, the file name in subfield 9 is told as the subject, although a
  // plain subject in subfield 6 comes before it.
  m.subfields = {{6, "Plain subject"},
                 {9, "C:\\FILES\\A.ZIP"},
                 {8, "1:2/3 @20240101"},
                 {2001, "1/2 3/4"},
                 {2003, "IMM"},
                 {99, "skipped"},
                 {5, "1:2/3 1234"},
                 {2000, "TZUTC: 0100"},
                 {0, "1:2/3.4@fidonet"},
                 {2, std::string(80, 'F')},
                 {4, std::string(300, 'm')}};
  // There is no subfield 3 here, so the default CRC would be FFFFFFFFh and seekFirst would pass
  // over the only message.
  m.indexCrc = 1;  // anything but FFFFFFFFh
  area.messages.push_back(m);
  testing::writeJamArea(scratch.file("AREA"), area);

  auto base = openArea();
  base->seekFirst(0);
  base->readHeader();
  EXPECT_EQ(base->getSubject(), "C:\\FILES\\A.ZIP");
  // The sender is 80 characters long in the file and is cut to 65.
  EXPECT_EQ(base->getFrom(), std::string(65, 'F'));
  NetAddress orig;
  base->getOrig(orig);
  EXPECT_EQ(orig, (NetAddress{1, 2, 3, 4}));
  base->loadText();
  std::vector<std::string> lines;
  while (!base->endOfText()) lines.push_back(base->readLine(255).str());
  // The lines follow the order of the subfields, and the unknown id 99 leaves no line. The longest
  // is 8 + 240 = 248 characters, so reading with width 255 wraps none of them.
  const std::vector<std::string> expected = {"\x01Via 1:2/3 @20240101", "\x01SEEN-BY: 1/2 3/4",
                                             "\x01"
                                             "FLAGS: IMM",
                                             "\x01REPLY: 1:2/3 1234", "\x01TZUTC: 0100",
                                             // The MSGID text is cut to 240 characters.
                                             "\x01MSGID: " + std::string(240, 'm')};
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_EQ(lines, expected);
}

TEST_F(JamReadTest, ControlLinesBeyondTheirBufferAreDropped) {
  FixtureArea area;
  FixtureMessage m;
  // Each line repeats a letter of its own, 'a' to 'l', so the test can tell which ones were kept.
  // Nine take 9 * 202 = 1818 bytes; a tenth would need 2020.
  for (int i = 0; i < 12; ++i) m.subfields.push_back({2000, std::string(200, 'a' + i)});
  m.text = "Body\r";
  m.indexCrc = 1;
  area.messages.push_back(m);
  testing::writeJamArea(scratch.file("AREA"), area);
  auto base = openArea();
  base->seekFirst(1);
  base->readHeader();
  base->loadText();
  std::vector<std::string> lines;
  while (!base->endOfText()) lines.push_back(base->readLine(255).str());
  // 202 bytes a line: 9 fit into 2001 bytes.
  ASSERT_EQ(lines.size(), 10u);
  // Index 8 is the ninth line, 'a' + 8 = 'i'. The body has to follow it directly, untouched by the
  // control lines that were dropped.
  EXPECT_EQ(lines[8], "\x01" + std::string(200, 'i'));
  EXPECT_EQ(lines[9], "Body");
}

TEST_F(JamReadTest, WalkingSkipsDeletedAndUnaddressedEntries) {
  writeSampleArea();
  auto base = openArea();
  EXPECT_EQ(base->getHighMsgNumber(), 105);
  // Counts 103 as well, which the walks below leave out: the count and the length of a walk may
  // differ.
  EXPECT_EQ(base->countMessages(), 5);
  EXPECT_EQ(walk(*base, 0), (std::vector<int32_t>{100, 102, 104, 105}));
  // Starting on the deleted 101 moves on to 102 instead of finding nothing.
  EXPECT_EQ(walk(*base, 101), (std::vector<int32_t>{102, 104, 105}));
  EXPECT_TRUE(walk(*base, 106).empty());

  base->seekFirst(105);
  std::vector<int32_t> back;
  for (; base->seekFound(); base->seekPrior()) back.push_back(base->getMsgNumber());
  EXPECT_EQ(back, (std::vector<int32_t>{105, 104, 102, 100}));
  EXPECT_EQ(base->getHighActiveNumber(), 105);

  base->setMsgLocation(104);
  base->readHeader();
  base->loadText();
  EXPECT_EQ(base->readLine(79), "Fifth");
}

// With base number 1 and no entries, the highest number is 1 + 0 - 1 = 0, so 0 stands for an empty
// area.
TEST_F(JamReadTest, AreaWithoutMessagesHasNoHighActiveNumber) {
  testing::writeJamArea(scratch.file("AREA"), FixtureArea{});
  auto base = openArea();
  EXPECT_EQ(base->getHighMsgNumber(), 0);
  EXPECT_EQ(base->getHighActiveNumber(), 0);
  base->seekFirst(1);
  EXPECT_FALSE(base->seekFound());
}

TEST_F(JamReadTest, IndexCacheServesLongAreasBothWays) {
  FixtureArea area;
  for (int i = 0; i < 1200; ++i) {
    FixtureMessage m = message("User " + std::to_string(i), "");
    // Numbers start at 1, so index i is message i + 1 and the gaps fall on 4, 11, 18 and so on.
    // Number 1200 is i = 1199 with 1199 % 7 = 2; it is not deleted, and the backward walk can
    // start on it.
    m.deleted = i % 7 == 3;
    area.messages.push_back(m);
  }
  testing::writeJamArea(scratch.file("AREA"), area);
  auto base = openArea();
  std::vector<int32_t> expected;
  for (int i = 0; i < 1200; ++i)
    if (i % 7 != 3) expected.push_back(i + 1);
  EXPECT_EQ(walk(*base, 1), expected);
  std::vector<int32_t> back;
  for (base->seekFirst(1200); base->seekFound(); base->seekPrior())
    back.push_back(base->getMsgNumber());
  EXPECT_EQ(back, std::vector<int32_t>(expected.rbegin(), expected.rend()));
  // Jumps far from where the backward walk ended. Message 1100 was built with i = 1099, hence the
  // name "User 1099".
  base->setMsgLocation(1100);
  base->readHeader();
  EXPECT_EQ(base->getTo(), "User 1099");
}

TEST_F(JamReadTest, AddresseeSearchMatchesNameOrAliasCaseBlind) {
  writeSampleArea();
  auto base = openArea();
  std::vector<int32_t> found;
  // One search takes both names and stops at a message addressed to either, so 104 (john doe) and
  // 105 (Alias) come out of the same pass in number order.
  for (base->findAddressedFirst("JOHN DOE", "alias"); base->findAddressedFound();
       base->findAddressedNext())
    found.push_back(base->getMsgNumber());
  // 102 is addressed to John Doe as well, but already received.
  EXPECT_EQ(found, (std::vector<int32_t>{104, 105}));

  base->findAddressedFirst("Nobody Here", "");
  EXPECT_FALSE(base->findAddressedFound());
}

TEST_F(JamReadTest, ReadLineWrapsAtBlanksAndSkipsSoftBreaks) {
  FixtureArea area;
  area.messages.push_back(
      message("Sysop", std::string("The quick brown fox\n jumps\x8d over the lazy dog\r") +
                           "abcdefghijklmnop\r" + std::string("x\0y\r", 4) + "tail"));
  testing::writeJamArea(scratch.file("AREA"), area);
  auto base = openArea();
  base->seekFirst(1);
  base->readHeader();
  base->loadText();
  // wrapped is true when the width ended the line, and false when a carriage return or the end of
  // the text did.
  struct Step {
    uint8_t width;
    const char* line;
    bool wrapped;
  };
  // At width 12 "The quick br" does not end on a word, so the line goes back to the blank. "the
  // lazy dog" is exactly 12 long and counts as unwrapped. Sixteen letters without a blank are cut
  // hard into 10 and 6. Line feeds, 8Dh bytes and NULs vanish from the lines.
  const Step steps[] = {
      {12, "The quick", true},     {12, "brown fox", true},  {12, "jumps over", true},
      {12, "the lazy dog", false}, {10, "abcdefghij", true}, {10, "klmnop", false},
      {10, "xy", false},           {10, "tail", false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(base->readLine(s.width), s.line);
    EXPECT_EQ(base->lastLineWrapped(), s.wrapped) << s.line;
  }
  EXPECT_TRUE(base->endOfText());
  EXPECT_EQ(base->readChar(), 0);
}

TEST_F(JamReadTest, TextPositionMovesThroughTheBody) {
  FixtureArea area;
  // This text fills the first 5000 bytes of the text file, so the second message does not start at
  // 0 there. Positions must count from the start of the message, not of the file.
  area.messages.push_back(message("A", std::string(5000, 'a')));
  std::string text;
  // The character at position i is the digit i % 10, so a single read shows whether the position
  // was right: 8995 gives '5', and 3 gives '3'.
  for (int i = 0; i < 9000; ++i) text += static_cast<char>('0' + i % 10);
  area.messages.push_back(message("B", text));
  testing::writeJamArea(scratch.file("AREA"), area);
  auto base = openArea();
  base->setMsgLocation(2);
  base->readHeader();
  base->loadText();
  base->setTextPosition(8995);
  EXPECT_EQ(base->readChar(), '5');
  EXPECT_EQ(base->getTextPosition(), 8996);
  base->setTextPosition(3);
  EXPECT_EQ(base->readChar(), '3');
  std::string all;
  // Reading all 9000 characters from the start shows that none is lost or doubled on the way,
  // after jumps forwards and back.
  base->setTextPosition(0);
  while (!base->endOfText()) all += static_cast<char>(base->readChar());
  EXPECT_EQ(all, text);
}

TEST_F(JamReadTest, DeleteMarksHeaderIndexAndCounters) {
  writeSampleArea();
  auto base = openArea();
  base->setMsgLocation(104);
  base->readHeader();
  base->deleteMessage();
  EXPECT_EQ(base->lastIoStatus(), 0);

  const std::string jhr = scratch.read("AREA.JHR");
  const std::string jdx = scratch.read("AREA.JDX");
  // The sample area starts with counter 6 and five active messages; one delete makes them 7 and 4.
  EXPECT_EQ(le32(jhr, 8), 7u);   // modification counter
  EXPECT_EQ(le32(jhr, 12), 4u);  // active
  // Message 104 is entry 104 - 100 = 4, and entries are 8 bytes long. Both halves are overwritten,
  // but the entry stays in place so that 105 keeps its number.
  EXPECT_EQ(le32(jdx, 4 * 8), 0xFFFFFFFFu);
  EXPECT_EQ(le32(jdx, 4 * 8 + 4), 0xFFFFFFFFu);
  // The header kept its place and now carries the deleted bit.
  auto reader = openArea();
  EXPECT_EQ(walk(*reader, 0), (std::vector<int32_t>{100, 102, 105}));

  // A second delete of the same (already deleted) message changes nothing.
  base->deleteMessage();
  EXPECT_EQ(scratch.read("AREA.JHR"), jhr);
  EXPECT_EQ(scratch.read("AREA.JDX"), jdx);
}

TEST_F(JamReadTest, RewriteHeaderChangesOnlyTheFixedPart) {
  writeSampleArea();
  auto base = openArea();
  const std::string before = scratch.read("AREA.JHR");
  base->setMsgLocation(100);
  base->readHeader();
  base->setReceived(true);
  base->rewriteHeader();
  const std::string after = scratch.read("AREA.JHR");
  ASSERT_EQ(after.size(), before.size());
  // The first index entry is a CRC followed by the header offset, so byte 4 leads to the header of
  // message 100. The attribute sits 52 bytes into that header.
  const uint32_t at = le32(scratch.read("AREA.JDX"), 4);
  EXPECT_EQ(le32(after, at + 52), 0x00800008u);
  std::string expected = before;
  // Takes over only the four attribute bytes. The comparison below thus also demands that the
  // modification counter in the base header and the date received stay as they were.
  expected.replace(at + 52, 4, after.substr(at + 52, 4));
  EXPECT_EQ(after, expected);

  auto reader = openArea();
  reader->setMsgLocation(100);
  reader->readHeader();
  EXPECT_TRUE(reader->isReceived());
}

// The header in memory goes back only to the place it was read from; after
// a seek without readHeader it must not land on the other message.
TEST_F(JamReadTest, RewriteAndDeleteTouchOnlyTheLoadedMessage) {
  writeSampleArea();
  const uint32_t first = le32(scratch.read("AREA.JDX"), 4);
  {
    auto base = openArea();
    base->setMsgLocation(100);
    base->readHeader();
    // Moves the position to 102, past the deleted 101, while the header in memory is still that of
    // 100.
    base->seekNext();
    ASSERT_EQ(base->getMsgNumber(), 102);
    base->setReceived(true);
    // Makes the subfields in memory longer than those on disk. If the rewrite stored the new
    // length, the header of 100 would claim bytes that belong to the next header.
    base->writeKludge("\x01PID: grows the header in memory only");
    base->rewriteHeader();
    EXPECT_EQ(base->lastIoStatus(), 0);
  }
  const std::string jhr = scratch.read("AREA.JHR");
  EXPECT_EQ(le32(jhr, first + 52), 0x00800008u);  // 100 is now received
  auto reader = openArea();
  reader->setMsgLocation(102);
  reader->readHeader();
  EXPECT_EQ(reader->getTo(), "John Doe");  // 102 kept its own header
  reader->setMsgLocation(100);
  reader->readHeader();
  reader->loadText();
  EXPECT_EQ(reader->readLine(79), "First");  // subfield length as before

  struct Case {
    const char* what;
    void (*steps)(JamBase&);
  };
  const Case cases[] = {
      {"rewrite of a composition",
       [](JamBase& b) {
         b.setMsgLocation(100);
         // A new message has no place in the file yet, so there is nothing that a rewrite could go
         // back to.
         b.beginNewMessage();
         b.rewriteHeader();
       }},
      {"delete of a message whose header is not loaded",
       [](JamBase& b) {
         b.setMsgLocation(100);
         b.readHeader();
         // The position is now 104 but the loaded header belongs to 100. Deleting either one on
         // that basis is refused, with kInvalidParameter and both files unchanged.
         b.setMsgLocation(104);
         b.deleteMessage();
       }},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, because the block above has already changed the files.
    const std::string before = scratch.read("AREA.JHR") + scratch.read("AREA.JDX");
    auto base = openArea();
    c.steps(*base);
    EXPECT_EQ(base->lastIoStatus(), errc::kInvalidParameter) << c.what;
    EXPECT_EQ(scratch.read("AREA.JHR") + scratch.read("AREA.JDX"), before) << c.what;
  }
}

TEST_F(JamReadTest, LastReadRecordsByUserNumber) {
  FixtureArea area;
  area.lastRead = {{0x1234, 7, 10, 12}, {0x5678, 9, 20, 20}};
  testing::writeJamArea(scratch.file("AREA"), area);
  auto base = openArea();
  // Records are found by user number, not by CRC, and a user without a record reads as 0.
  EXPECT_EQ(base->getLastRead(7), 10);
  EXPECT_EQ(base->getLastRead(9), 20);
  EXPECT_EQ(base->getLastRead(8), 0);

  // Changes the record of user 9 in place. Its highest read number was 20 and has to rise to 25
  // along with the last read one.
  base->setLastRead(9, 25);
  // User 3 has no record, so one is appended: three records of 16 bytes make 48.
  base->setLastRead(3, 4);
  const std::string jlr = scratch.read("AREA.JLR");
  ASSERT_EQ(jlr.size(), 48u);
  // The second record starts at 16. Its CRC was written by another program and must stay as it is,
  // while the appended record at 32 gets the user number in both of its first two fields.
  EXPECT_EQ(le32(jlr, 16), 0x5678u);
  EXPECT_EQ(le32(jlr, 24), 25u);
  EXPECT_EQ(le32(jlr, 28), 25u);
  EXPECT_EQ(le32(jlr, 32), 3u);
  EXPECT_EQ(le32(jlr, 36), 3u);
  EXPECT_EQ(le32(jlr, 40), 4u);
  EXPECT_EQ(le32(jlr, 44), 4u);
  EXPECT_EQ(base->getLastRead(3), 4);
}

TEST_F(JamReadTest, FailedReadsOnlySetTheStatus) {
  writeSampleArea();
  auto base = openArea();
  base->setMsgLocation(100);
  base->readHeader();
  // Set only after the header of 100 has been read, and for the header file alone.
  test.files.failAlways(testing::FileOp::kRead, "AREA.JHR", errc::kGeneralFailure);
  base->setMsgLocation(102);
  base->readHeader();
  EXPECT_EQ(base->lastIoStatus(), errc::kGeneralFailure);
  // Message 102 is addressed to John Doe, so "Sysop" shows that the failed read did not overwrite
  // the loaded header. Callers have to check lastIoStatus before they trust the fields.
  EXPECT_EQ(base->getTo(), "Sysop");  // the previous header stays
}

}  // namespace
}  // namespace kelto
