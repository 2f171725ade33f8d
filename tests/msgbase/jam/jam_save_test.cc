// Saving new messages into a JAM area, checked byte by byte.
#include <dirent.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "msgbase/jam/jam_fixture.h"
#include "msgbase/jam/jam_test_util.h"
#include "msgbase/message_base.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FixtureSubfield;
using testing::le32;
using testing::subfieldsAt;

// Each test gets its own scratch directory and platform, saves through a JamBase and then compares
// the raw bytes of the area's files with offsets and values written out by hand. The store's own
// reading code is hardly used, so a mistake made alike in writing and reading would still show.
// Members are destroyed in reverse order, so the platform goes before the directory, and a store
// held in a test body goes before both.
class JamSaveTest : public ::testing::Test {
 protected:
  // A new, empty area AREA in the scratch directory, open.
  std::unique_ptr<JamBase> newArea() {
    auto base = JamBase::create(test.platform);
    base->setAreaPath(ShortText(scratch.file("AREA")));
    // EXPECT and not ASSERT, because the fatal macros return without a value and cannot be used in
    // a function that returns the store.
    EXPECT_EQ(base->createBase(100, 100).code(), 0);
    EXPECT_EQ(base->open().code(), 0);
    return base;
  }

  // The composer's sequence for a local report.
  static void composeReport(MessageBase& b) {
    // The type is set before beginNewMessage() and must survive it: the first test finds the local
    // type bit 0x00800000 in the saved header.
    b.setMailType(MailType::kLocal);
    b.beginNewMessage();
    b.setEchoed(true);
    // Written as a body line, so it stays in the text and yields neither a MSGID subfield nor a
    // CRC in the header. The PID below goes through writeKludge() and does become a subfield.
    b.writeLine("\x01MSGID: 1:2/3 12345678");
    b.writeLine("Hello");
    b.setFrom("Kelto");
    b.setTo("Sysop");
    b.setSubject("VIP Caller");
    b.setPrivate(true);
    b.setDate("03-05-95");
    // The seconds are given on purpose with a value other than zero: the header keeps only
    // 07:04:00.
    b.setTime("07:04:09");
    b.setLocal(true);
    b.setFileAttach(false);
    b.writeKludge("\x01PID: Kelto 1.03");
  }

  // These return copies, so a string kept from before a save can be compared with the file after
  // it.
  std::string jhr() const { return scratch.read("AREA.jhr"); }
  std::string jdt() const { return scratch.read("AREA.jdt"); }
  std::string jdx() const { return scratch.read("AREA.jdx"); }
  // Header offset of index entry k.
  uint32_t headerOf(uint32_t k) const { return le32(jdx(), k * 8 + 4); }

  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

TEST_F(JamSaveTest, FirstMessageOfNewAreaIsNumberOneAtOffset1024) {
  auto base = newArea();
  composeReport(*base);
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  EXPECT_EQ(base->getMsgNumber(), 1);

  const std::string idx = jdx();
  ASSERT_EQ(idx.size(), 8u);
  EXPECT_EQ(le32(idx, 0), testing::fixtureNameCrc("sysop"));
  // The area's own header fills the first 1024 bytes, and the first message header follows it
  // directly.
  EXPECT_EQ(le32(idx, 4), 1024u);

  const std::string h = jhr();
  EXPECT_EQ(h.substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(le32(h, 8), 1u);   // modification counter
  EXPECT_EQ(le32(h, 12), 1u);  // active messages
  EXPECT_EQ(le32(h, 16), 0xFFFFFFFFu);
  EXPECT_EQ(le32(h, 20), 1u);  // base message number
  // The test platform's clock gives noon on 1 January 2024. The message's date processed, at +44,
  // is checked against the same moment.
  EXPECT_EQ(le32(h, 4), testing::civilSeconds(2024, 1, 1, 12, 0, 0));

  const uint32_t at = 1024;
  EXPECT_EQ(h.substr(at, 4), std::string("JAM\0", 4));
  EXPECT_EQ(testing::le16(h, at + 4), 1u);
  EXPECT_EQ(le32(h, at + 12), 0u);           // times read
  EXPECT_EQ(le32(h, at + 16), 0xFFFFFFFFu);  // MSGID came as body text
  EXPECT_EQ(le32(h, at + 20), 0xFFFFFFFFu);
  EXPECT_EQ(le32(h, at + 36), testing::civilSeconds(1995, 3, 5, 7, 4, 0));
  EXPECT_EQ(le32(h, at + 40), 0u);
  EXPECT_EQ(le32(h, at + 44), testing::civilSeconds(2024, 1, 1, 12, 0, 0));
  EXPECT_EQ(le32(h, at + 48), 1u);
  EXPECT_EQ(le32(h, at + 52), 0x00800005u);  // local type, private, local
  EXPECT_EQ(le32(h, at + 56), 0u);
  EXPECT_EQ(le32(h, at + 60), 0u);  // text offset
  EXPECT_EQ(le32(h, at + 68), 0xFFFFFFFFu);
  EXPECT_EQ(le32(h, at + 72), 0u);

  // writeLine() closes a line with a carriage return alone, so the text is 23 + 6 = 29 bytes.
  const std::string body = "\x01MSGID: 1:2/3 12345678\rHello\r";
  EXPECT_EQ(le32(h, at + 64), body.size());
  EXPECT_EQ(jdt(), body);

  // The order is that of the file, not of the calls: the control line comes first although it was
  // written last, then addressee, sender and subject.
  const std::vector<FixtureSubfield> expected = {
      {7, "Kelto 1.03"}, {3, "Sysop"}, {2, "Kelto"}, {6, "VIP Caller"}};
  EXPECT_EQ(subfieldsAt(h, at), expected);
  // Each subfield has 8 bytes in front of its text: 32 + 30 = 62, so the header file ends at 1024
  // + 76 + 62 = 1162.
  EXPECT_EQ(le32(h, at + 8), 8u * 4 + 10 + 5 + 5 + 10);
  EXPECT_EQ(h.size(), 1024u + 76 + le32(h, at + 8));
}

TEST_F(JamSaveTest, AttributeAndTypeBits) {
  // One row is one message: a single attribute setter, or none when null, together with a mail
  // type, and the attribute word they must give.
  struct Case {
    void (MessageBase::*setter)(bool);
    MailType type;
    uint32_t expected;
  };
  // The type gives the high part: 0x00800000 local, 0x01000000 echo, 0x02000000 net. The rest is
  // the setter's bit, so crash on net mail is 0x02000000 + 0x100. setReturnReceipt() adds no bit,
  // and a type outside the enumeration gives no type bit.
  const Case cases[] = {
      {&MessageBase::setLocal, MailType::kLocal, 0x00800001},
      {&MessageBase::setPrivate, MailType::kEcho, 0x01000004},
      {&MessageBase::setReceived, MailType::kNet, 0x02000008},
      {&MessageBase::setSent, MailType::kLocal, 0x00800010},
      {&MessageBase::setKillSent, MailType::kNet, 0x02000020},
      {&MessageBase::setCrash, MailType::kNet, 0x02000100},
      {&MessageBase::setFileRequest, MailType::kNet, 0x02001000},
      {&MessageBase::setFileAttach, MailType::kNet, 0x02002000},
      {&MessageBase::setReceiptRequest, MailType::kNet, 0x02010000},
      {&MessageBase::setAuditRequest, MailType::kNet, 0x02020000},
      {&MessageBase::setReturnReceipt, MailType::kNet, 0x02000000},
      {nullptr, static_cast<MailType>(7), 0x00000000},
  };
  // One store serves all rows, so an attribute or type bit that outlived beginNewMessage() or
  // setMailType() would show up in a later row. The last row, which expects zero, is the strictest
  // about this.
  auto base = newArea();
  uint32_t k = 0;
  for (const Case& c : cases) {
    base->setMailType(c.type);
    base->beginNewMessage();
    base->setTo("Someone");
    if (c.setter) {
      (base.get()->*c.setter)(true);
      (base.get()->*c.setter)(false);  // clears again
      (base.get()->*c.setter)(true);
    }
    ASSERT_EQ(base->saveNewMessage().code(), 0);
    EXPECT_EQ(le32(jhr(), headerOf(k) + 52), c.expected) << "case " << k;
    ++k;
  }
}

TEST_F(JamSaveTest, ControlLinesBecomeSubfieldsByKeyword) {
  struct Case {
    const char* line;
    std::vector<FixtureSubfield> subfields;
  };
  // A known keyword picks the subfield and is cut off with its colons and the blanks around the
  // text. INTL, TOPT and FMPT give none. Other lines go whole to 2000, among them SEEN-BY and the
  // lower-case pid, since case counts. The control character is dropped only at the very start of
  // the line, so the TZUTC row with blanks before it keeps it. FMPT is split from its escape
  // because F is a hex digit and would be read as part of \x01.
  const Case cases[] = {
      {"\x01PID: Kelto 1.03", {{7, "Kelto 1.03"}}},
      {"\x01MSGID: 1:2/3 12345678", {{4, "1:2/3 12345678"}}},
      {"\x01INTL 1:2/3 1:4/5", {}},
      {"\x01TOPT 7", {}},
      {"\x01"
       "FMPT 3",
       {}},
      {"\x01SEEN-BY: 1/2 3", {{2000, "SEEN-BY: 1/2 3"}}},
      {"\x01PATH: 2/3 4", {{2002, "2/3 4"}}},
      {"\x01REPLY: 1:2/3 abcd", {{5, "1:2/3 abcd"}}},
      {"\x01REPLY:1:2/3 abcd", {{5, "1:2/3 abcd"}}},
      {"  \x01TZUTC: 0100", {{2000, "\x01TZUTC: 0100"}}},
      {"\x01 CHRS: IBMPC 2 ", {{2000, "CHRS: IBMPC 2"}}},
      {"PID:::  NoCtrlA  ", {{7, "NoCtrlA"}}},
      {"\x01pid: lower", {{2000, "pid: lower"}}},
  };
  auto base = newArea();
  uint32_t k = 0;
  for (const Case& c : cases) {
    base->beginNewMessage();
    base->writeKludge(c.line);
    ASSERT_EQ(base->saveNewMessage().code(), 0);
    const std::string h = jhr();
    EXPECT_EQ(subfieldsAt(h, headerOf(k)), c.subfields) << c.line;
    // Ids 4 and 5 are the message id and the reply id. Their text is also hashed into the header
    // at +16 and +20, and a message without them has all ones there.
    const bool msgId = !c.subfields.empty() && c.subfields[0].id == 4;
    const bool reply = !c.subfields.empty() && c.subfields[0].id == 5;
    EXPECT_EQ(le32(h, headerOf(k) + 16),
              msgId ? testing::fixtureNameCrc(c.subfields[0].text) : 0xFFFFFFFFu);
    EXPECT_EQ(le32(h, headerOf(k) + 20),
              reply ? testing::fixtureNameCrc(c.subfields[0].text) : 0xFFFFFFFFu);
    ++k;
  }
  // None of the control lines may leak into the text file, not even those that give no subfield.
  EXPECT_EQ(jdt(), "");
}

TEST_F(JamSaveTest, AddressesAndFileRequestSubjectAsSubfields) {
  auto base = newArea();
  base->setMailType(MailType::kNet);
  base->beginNewMessage();
  // Point 0 is left out of the written form, 2:240/100, while point 7 is written as 2:240/100.7.
  base->setOrig(NetAddress{2, 240, 100, 0});
  base->setDest(NetAddress{2, 240, 100, 7});
  base->setFileRequest(true);
  base->setSubject("FILES.ZIP");
  base->setFrom("A");
  ASSERT_EQ(base->saveNewMessage().code(), 0);

  // An address of all zeros gives no subfield, but a single part other than zero is enough for
  // one. The second message also shows that sender and subject do not carry over from the first.
  base->beginNewMessage();
  base->setOrig(NetAddress{});
  base->setDest(NetAddress{0, 0, 0, 1});
  ASSERT_EQ(base->saveNewMessage().code(), 0);

  // With the file request bit set the subject is stored under id 11 in place of 6. The destination
  // comes before the origin.
  const std::vector<FixtureSubfield> first = {
      {2, "A"}, {11, "FILES.ZIP"}, {1, "2:240/100.7"}, {0, "2:240/100"}};
  EXPECT_EQ(subfieldsAt(jhr(), headerOf(0)), first);
  const std::vector<FixtureSubfield> second = {{1, "0:0/0.1"}};
  EXPECT_EQ(subfieldsAt(jhr(), headerOf(1)), second);
  // No addressee: the index entry counts as no message.
  EXPECT_EQ(le32(jdx(), 0), 0xFFFFFFFFu);
}

TEST_F(JamSaveTest, SubfieldsStopShortOf4000Bytes) {
  auto base = newArea();
  // An addressee of one letter takes 8 + 1 bytes and makes 3999, which still fits. Two letters
  // would make exactly 4000, which does not.
  for (int extra : {1, 2}) {
    base->beginNewMessage();
    // 16 control lines of 8 + 232 bytes = 3840 bytes, then one of 8 + 142:
    // 3990 bytes, 10 short of 4000.
    for (int i = 0; i < 16; ++i) base->writeKludge(ShortText(std::string(232, 'x')));
    base->writeKludge(ShortText(std::string(142, 'y')));
    base->setTo(ShortText(std::string(static_cast<size_t>(extra), 'T')));
    ASSERT_EQ(base->saveNewMessage().code(), 0);
  }
  const std::string h = jhr();
  EXPECT_EQ(le32(h, headerOf(0) + 8), 3999u);
  EXPECT_EQ(subfieldsAt(h, headerOf(0)).back(), (FixtureSubfield{3, "T"}));
  // The subfield that does not fit is left out whole while the save still answers 0, so only the
  // 17 control lines remain.
  EXPECT_EQ(le32(h, headerOf(1) + 8), 3990u);
  EXPECT_EQ(subfieldsAt(h, headerOf(1)).size(), 17u);
}

TEST_F(JamSaveTest, BodyEndsAreKeptOrCompleted) {
  struct Case {
    std::vector<std::string> lines;  // written with writeLine
    std::string tail;                // then with writeText
    std::string stored;
  };
  // Text that ends in a carriage return is stored as it is. An unfinished last line gets carriage
  // return and line feed, and an empty body stays empty.
  const Case cases[] = {
      {{"one", "two"}, "", "one\rtwo\r"},
      {{"one"}, "two", "one\rtwo\r\n"},
      {{}, "x", "x\r\n"},
      {{}, "", ""},
      {{"one"}, "\n", "one\r\n"},  // a line feed alone does not open a line
  };
  auto base = newArea();
  uint32_t k = 0;
  // Running end of the text file, which is the offset the next message must get. After 8, 9 and 3
  // bytes the empty body is recorded at offset 20 with length 0, and the message after it starts
  // at 20 too.
  size_t textSize = 0;
  for (const Case& c : cases) {
    base->beginNewMessage();
    for (const std::string& line : c.lines) base->writeLine(ShortText(line));
    base->writeText(ShortText(c.tail));
    ASSERT_EQ(base->saveNewMessage().code(), 0);
    const std::string h = jhr();
    EXPECT_EQ(le32(h, headerOf(k) + 60), textSize) << k;
    EXPECT_EQ(le32(h, headerOf(k) + 64), c.stored.size()) << k;
    EXPECT_EQ(jdt().substr(textSize), c.stored) << k;
    textSize += c.stored.size();
    ++k;
  }
}

TEST_F(JamSaveTest, DateWrittenFromDateAndTimeTexts) {
  struct Case {
    const char* date;
    const char* time;
    uint32_t expected;
  };
  // Two-digit years turn at 80: 79 is 2079 and 80 is 1980. The 2079 date lies beyond a signed
  // 32-bit count of seconds, so the field has to be treated as unsigned. Seconds in the time text
  // are dropped.
  const Case cases[] = {
      {"01-02-79", "23:59", testing::civilSeconds(2079, 1, 2, 23, 59)},
      {"12-31-80", "00:00", testing::civilSeconds(1980, 12, 31)},
      {"03-05-95", "07:04:09", testing::civilSeconds(1995, 3, 5, 7, 4)},
      {"02-29-00", "12:30", testing::civilSeconds(2000, 2, 29, 12, 30)},
  };
  auto base = newArea();
  uint32_t k = 0;
  for (const Case& c : cases) {
    base->beginNewMessage();
    base->setDate(c.date);
    base->setTime(c.time);
    ASSERT_EQ(base->saveNewMessage().code(), 0);
    EXPECT_EQ(le32(jhr(), headerOf(k) + 36), c.expected) << c.date;
    ++k;
  }
  // The seconds are already gone when the time is read back, before any save.
  base->setTime("07:04:09");
  EXPECT_EQ(base->getTime(), "07:04");
}

TEST_F(JamSaveTest, NewMessageTakesDateAndTimeOfNow) {
  auto base = newArea();
  // The texts come from the test platform's clock, not the machine's, and the time has no seconds.
  base->beginNewMessage();
  EXPECT_EQ(base->getDate(), "01-01-24");
  EXPECT_EQ(base->getTime(), "12:00");
}

// Names the files in `dir` other than the area's own.
std::vector<std::string> strayFiles(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, just as one without stray files does,
  // so a check for emptiness only means something for a path that exists.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // Copied at once, because the next readdir() may overwrite the entry.
      std::string name = e->d_name;
      // Directories are passed over, which covers the dot entries and the tests' own
      // subdirectories. The prefix is compared with its case, so only upper-case AREA names count
      // as the area's.
      if (e->d_type == DT_DIR || name.rfind("AREA.", 0) == 0) continue;
      names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// A long body goes to a spill file in the area's own directory, wherever
// the current directory is (it may not be writable): an unnamed one that
// no one ever sees, or, where the file system has none, a named one that
// goes again with the save.
TEST_F(JamSaveTest, LongBodySpillsTwiceIntoTheAreasDirectoryAndIsStoredWhole) {
  scratch.makeDirectory("elsewhere");
  testing::InDirectory here(scratch.file("elsewhere"));
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    test.realFiles.setUnnamedWorkFiles(unnamed);
    auto base = newArea();
    base->beginNewMessage();
    std::string body;
    // The body ends a little above 8500 bytes, past two full blocks of 4000 but well short of a
    // third.
    for (int i = 0; body.size() < 8500; ++i) {
      std::string line = "Line " + std::to_string(i) + " of a long report body.";
      base->writeLine(ShortText(line));
      body += line + "\r";
    }
    EXPECT_EQ(base->spilledBytes(), 8000u);  // two blocks of 4000
    const std::vector<std::string> spill = strayFiles(scratch.path());
    // An unnamed file has no directory entry, so only spilledBytes() tells that it is there. The
    // check is fatal because spill[0] is read next.
    ASSERT_EQ(spill.size(), unnamed ? 0u : 1u);
    if (!unnamed) {
      EXPECT_EQ(spill[0].rfind("kelto-", 0), 0u) << spill[0];
      EXPECT_EQ(scratch.read(spill[0]).size(), 8000u);
      EXPECT_EQ(base->spillPath(), scratch.file(spill[0]));
    }
    EXPECT_TRUE(strayFiles(scratch.file("elsewhere")).empty());
    ASSERT_EQ(base->saveNewMessage().code(), 0);
    // The stored text must join the 8000 spilled bytes and the remainder still in memory, in that
    // order.
    EXPECT_EQ(jdt(), body);
    EXPECT_EQ(le32(jhr(), 1024 + 64), body.size());
    EXPECT_TRUE(base->spillPath().empty());
    EXPECT_TRUE(strayFiles(scratch.path()).empty());
    // The store is closed before its files are removed, and they must go because createBase()
    // refuses an area that exists, which would fail the second round.
    base.reset();
    for (const char* f : {"AREA.jhr", "AREA.jdt", "AREA.jdx", "AREA.jlr"})
      ::remove(scratch.file(f).c_str());
  }
}

TEST_F(JamSaveTest, UnsavedSpillFileGoesWithTheStore) {
  test.realFiles.setUnnamedWorkFiles(false);  // so that it can be seen
  auto base = newArea();
  base->beginNewMessage();
  // 200 bytes and then 30 lines of 201 make 6230, enough for one block to spill.
  base->writeText(ShortText(std::string(200, 'a')));
  for (int i = 0; i < 30; ++i) base->writeLine(ShortText(std::string(200, 'b')));
  EXPECT_EQ(strayFiles(scratch.path()).size(), 1u);
  // Starting another message discards the unsaved one along with its spill file. The 6030 bytes
  // written next need a file of their own, which must go when the store is destroyed.
  base->beginNewMessage();
  EXPECT_TRUE(strayFiles(scratch.path()).empty());
  for (int i = 0; i < 30; ++i) base->writeLine(ShortText(std::string(200, 'b')));
  EXPECT_EQ(strayFiles(scratch.path()).size(), 1u);
  base.reset();
  EXPECT_TRUE(strayFiles(scratch.path()).empty());
}

TEST_F(JamSaveTest, SpillFailureIsNotStoredAsComplete) {
  struct Case {
    testing::FileOp op;
    uint16_t code;
  };
  // The spill can fail when its file is created or when a block is written to it. Each has its own
  // code, to see that the code is passed on unchanged.
  for (Case c : {Case{testing::FileOp::kCreateWorkFile, errc::kPathNotFound},
                 Case{testing::FileOp::kWrite, errc::kDiskFull}}) {
    auto base = newArea();
    const std::string before = jhr() + jdx() + jdt();
    base->beginNewMessage();
    test.files.failCall(c.op, "", 1, c.code);
    for (int i = 0; i < 30; ++i) base->writeLine(ShortText(std::string(200, 'b')));
    // Faults are cleared before the save, so its refusal can only come from the failure remembered
    // while the lines were written.
    test.files.clearFaults();
    EXPECT_EQ(base->lastIoStatus(), c.code);
    EXPECT_EQ(base->saveNewMessage().code(), c.code);
    EXPECT_EQ(jhr() + jdx() + jdt(), before);
    EXPECT_TRUE(strayFiles(scratch.path()).empty());
    base.reset();
    // Removing .jhr is enough for the next createBase() to succeed. The other files are still
    // empty, as nothing was stored.
    ASSERT_EQ(::remove(scratch.file("AREA.jhr").c_str()), 0);
  }
}

TEST_F(JamSaveTest, HeldLockAnswers5AndChangesNothing) {
  auto base = newArea();
  composeReport(*base);
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  const std::string before = jhr() + "|" + jdx() + "|" + jdt();

  // Another open of .JHR holds byte 0, as another node would.
  Result<FileHandle> other = test.realFiles.open(scratch.file("AREA.jhr"), kModeReadWriteDenyNone);
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(test.realFiles.lock(*other, 0, 1).code(), 0);

  composeReport(*base);
  EXPECT_EQ(base->saveNewMessage().code(), 5);
  EXPECT_EQ(jhr() + "|" + jdx() + "|" + jdt(), before);
  // The store retries while the byte is held: 150 waits of 15000 ms in all, 100 ms each on
  // average. The test's system object records them.
  EXPECT_EQ(test.system.sleeps().size(), 150u);
  EXPECT_EQ(test.system.sleptMs(), 15000u);

  ASSERT_EQ(test.realFiles.unlock(*other, 0, 1).code(), 0);
  test.realFiles.close(*other).ignore();
  // The failed save left no type bit behind: the retry carries only its own.
  base->setMailType(MailType::kEcho);
  // Nothing is composed again: the refused message is still in the store and can be saved as it
  // stands.
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  EXPECT_EQ(base->getMsgNumber(), 2);
  // Echo type, private and local. A leftover local type bit would give 0x01800005.
  EXPECT_EQ(le32(jhr(), headerOf(1) + 52), 0x01000005u);
}

TEST_F(JamSaveTest, NestedLockIsReleasedByTheOutermostUnlockAndRereadsCounters) {
  auto first = newArea();
  // Two stores on one area stand for two nodes, each with its own lock depth and its own copy of
  // the counters.
  auto second = JamBase::create(test.platform);
  second->setAreaPath(ShortText(scratch.file("AREA")));
  ASSERT_EQ(second->open().code(), 0);

  EXPECT_FALSE(first->unlockBase());  // nothing held
  composeReport(*second);
  ASSERT_EQ(second->saveNewMessage().code(), 0);
  EXPECT_EQ(first->countMessages(), 0);  // as loaded by open
  ASSERT_TRUE(first->lockBase());
  EXPECT_EQ(first->countMessages(), 1);  // re-read under the lock
  ASSERT_TRUE(first->lockBase());
  // Depth goes from 2 to 1, and the byte in the file stays locked until the next unlock.
  EXPECT_TRUE(first->unlockBase());

  composeReport(*second);
  EXPECT_EQ(second->saveNewMessage().code(), 5);  // still held at depth 1
  EXPECT_TRUE(first->unlockBase());
  EXPECT_FALSE(first->unlockBase());
  composeReport(*second);
  EXPECT_EQ(second->saveNewMessage().code(), 0);
  // The refused save used up no number.
  EXPECT_EQ(second->getMsgNumber(), 2);
}

// Every file call of a save, one at a time, fails: the save answers the code
// and the area is exactly as it was; the next save then works.
TEST_F(JamSaveTest, FailureAtEachStepOfSaveLeavesAreaUnchanged) {
  testing::InDirectory here(scratch.path());
  using testing::FileOp;
  const FileOp ops[] = {FileOp::kLock, FileOp::kRead,  FileOp::kSeek,
                        FileOp::kSize, FileOp::kWrite, FileOp::kUnlock};
  // 45 lines of 200 bytes are 9000, so two blocks spill and the save also has to read them back.
  // That puts those calls among the ones made to fail.
  auto compose = [](MessageBase& b) {
    b.beginNewMessage();
    b.setTo("Sysop");
    b.writeKludge("\x01PID: Kelto 1.03");
    for (int i = 0; i < 45; ++i) b.writeLine(ShortText(std::string(199, 'a' + i % 26)));
  };
  for (FileOp op : ops) {
    // Count the calls of one good save.
    int steps = 0;
    {
      auto base = newArea();
      compose(*base);
      // Composing makes file calls of its own, so only those between here and the end of the save
      // are counted.
      int before = test.files.calls(op);
      ASSERT_EQ(base->saveNewMessage().code(), 0);
      steps = test.files.calls(op) - before;
    }
    for (const char* f : {"AREA.jhr", "AREA.jdt", "AREA.jdx", "AREA.jlr"})
      ::remove(scratch.file(f).c_str());
    // An operation the save never used would make the loop below pass without testing anything.
    ASSERT_GT(steps, 0);
    // The count comes from the first message of a new area, while the failing save is the second
    // message. Both must make the same number of calls, or the last step would not be the last
    // write.
    for (int nth = 1; nth <= steps; ++nth) {
      auto base = newArea();
      compose(*base);
      ASSERT_EQ(base->saveNewMessage().code(), 0);
      const std::string before = jhr() + "|" + jdx() + "|" + jdt();
      compose(*base);
      // Armed after composing, so that the nth call is counted from the start of the save and not
      // from the spill.
      test.files.failCall(op, "", nth, errc::kDiskFull);
      Status saved = base->saveNewMessage();
      test.files.clearFaults();
      // The last write puts the date processed into the counted message.
      const bool dateOnly = op == FileOp::kWrite && nth == steps;
      if (op == FileOp::kUnlock || dateOnly) {
        // Everything else was written: the message is saved.
        EXPECT_EQ(saved.code(), 0);
      } else {
        EXPECT_NE(saved.code(), 0) << "call " << nth << " of op " << static_cast<int>(op);
        EXPECT_EQ(jhr() + "|" + jdx() + "|" + jdt(), before)
            << "call " << nth << " of op " << static_cast<int>(op);
      }
      EXPECT_TRUE(strayFiles(scratch.path()).empty());
      base.reset();
      // The area is consistent: the next message gets the next number.
      auto again = JamBase::create(test.platform);
      again->setAreaPath(ShortText(scratch.file("AREA")));
      ASSERT_EQ(again->open().code(), 0);
      compose(*again);
      ASSERT_EQ(again->saveNewMessage().code(), 0);
      // Two messages are in the area if the disturbed save counted, so the next is number 3.
      // Otherwise only the first is there and the next is 2.
      const int32_t expected = op == FileOp::kUnlock || dateOnly ? 3 : 2;
      EXPECT_EQ(again->getMsgNumber(), expected);
      EXPECT_EQ(again->countMessages(), expected);
      EXPECT_EQ(jdx().size(), 8u * static_cast<size_t>(expected));
      EXPECT_EQ(again->mendNote(), "");
      // Entry expected - 2 is the message before the newest. When the date write failed, that is
      // the message left without its date, and by now the date must have been filled in.
      EXPECT_EQ(le32(jhr(), headerOf(expected - 2) + 44),
                testing::civilSeconds(2024, 1, 1, 12, 0, 0));
      again.reset();
      for (const char* f : {"AREA.jhr", "AREA.jdt", "AREA.jdx", "AREA.jlr"})
        ::remove(scratch.file(f).c_str());
    }
  }
}

TEST_F(JamSaveTest, OpenFindsExistingAreaButCreatesNone) {
  std::unique_ptr<MessageBase> base;
  // A failed open leaves the pointer null and must not create files on the way.
  EXPECT_FALSE(openMessageBase(test.platform, base, ShortText("J" + scratch.file("AREA"))));
  EXPECT_EQ(base, nullptr);
  EXPECT_TRUE(strayFiles(scratch.path()).empty());
  // Needed besides the line above, since strayFiles() passes over names that begin with AREA.
  EXPECT_FALSE(scratch.exists("AREA.jhr"));

  auto direct = JamBase::create(test.platform);
  direct->setAreaPath(ShortText(scratch.file("AREA")));
  EXPECT_EQ(direct->open().code(), 2);
  EXPECT_FALSE(direct->baseExists());

  // An area left by a DOS program, with upper-case names, opens as "j...".
  testing::writeJamArea(scratch.file("AREA"), testing::FixtureArea{});
  ASSERT_TRUE(openMessageBase(test.platform, base, ShortText("j" + scratch.file("AREA"))));
  composeReport(*base);
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  EXPECT_EQ(base->getMsgNumber(), 1);
  EXPECT_TRUE(closeMessageBase(base));
  // The message went into the upper-case file that was found, and no lower-case twin was made
  // beside it.
  EXPECT_EQ(scratch.read("AREA.JDX").size(), 8u);
  EXPECT_FALSE(scratch.exists("AREA.jdx"));
}

TEST_F(JamSaveTest, CreateBaseMakesDirectoriesAndSparesAnExistingArea) {
  auto base = JamBase::create(test.platform);
  base->setAreaPath(ShortText(scratch.file("mail/jam/AREA")));
  // Neither mail nor mail/jam exists yet, so the call has to make both directories.
  ASSERT_EQ(base->createBase(0, 0).code(), 0);
  EXPECT_EQ(scratch.read("mail/jam/AREA.jhr").size(), 1024u);
  for (const char* f : {"mail/jam/AREA.jdt", "mail/jam/AREA.jdx", "mail/jam/AREA.jlr"}) {
    EXPECT_TRUE(scratch.exists(f)) << f;
    EXPECT_EQ(scratch.read(f), "") << f;
  }
  ASSERT_EQ(base->open().code(), 0);
  composeReport(*base);
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  const std::string before = scratch.read("mail/jam/AREA.jhr");
  // Called on an area with a message in it, which must be refused without touching the header
  // file.
  EXPECT_EQ(base->createBase(0, 0).code(), errc::kFileExists);
  EXPECT_EQ(scratch.read("mail/jam/AREA.jhr"), before);
}

}  // namespace
}  // namespace kelto
