// The Hudson base, file by file and byte by byte: creation, saving, reading
// back, refusals and saves that fail part-way.
#include "msgbase/hudson/hudson_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/hudson_base.h"
#include "msgbase/hudson/hudson_test_util.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using hudson::HudsonHeader;
using hudson::HudsonInfo;
using testing::FileOp;
using testing::headerAt;
using testing::infoOf;
using testing::openBase;
using testing::postLocal;
using testing::snapshot;
using testing::u16At;

// Drives a HudsonBase on real files in a scratch directory and compares the stored bytes with
// values worked out by hand. A test opens a base for one board, composes between beginNewMessage
// and saveNewMessage, and then reads the files directly or through a second base. Failure tests
// take a snapshot of the directory, set a fault in the file layer, and expect the same snapshot
// after the failed save. Reading tests start from a written fixture and go through a fixed order:
// seek, readHeader, loadText, then the line reads. Bodies are fed character by character here, so
// control characters arrive as they are.
void writeBody(HudsonBase& base, const std::string& body) {
  for (char c : body) base.writeChar(static_cast<uint8_t>(c));
}

class HudsonBaseTest : public ::testing::Test {
 protected:
  // Each call opens another base on the same directory, so a test can hold two boards open at once
  // and see whether they agree about the shared files.
  std::unique_ptr<HudsonBase> open(int board, Status* opened = nullptr) {
    return openBase(test.files, test.system, board, scratch.path(), opened);
  }
  std::string file(const std::string& name) const { return scratch.read(name); }

  // The bases are locals of the test bodies, so they are destroyed before these two members. They
  // work through test.files up to their end, so a base must not be kept longer than the fixture.
  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

TEST_F(HudsonBaseTest, OpeningAnEmptyDirectoryCreatesAnEmptyBase) {
  Status opened;
  // Neither "new" nor "dir" exists yet, so opening has to create the directories as well as the
  // five files.
  auto base = openBase(test.files, test.system, 1, scratch.path() + "new/dir/", &opened);
  ASSERT_EQ(opened.code(), 0);
  const auto files = snapshot(scratch.path() + "new/dir/");
  ASSERT_EQ(files.size(), 5u);
  for (const char* name : {"msghdr.bbs", "msgidx.bbs", "msgtoidx.bbs", "msgtxt.bbs"}) {
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_EQ(files.at(name).size(), 0u) << name;
  }
  const std::string info = files.at("msginfo.bbs");
  // Three 16-bit numbers (lowest, highest, total) and 200 board counts of 16 bits: 6 + 400 = 406
  // bytes.
  ASSERT_EQ(info.size(), 406u);
  // The lowest number starts at 1 and not at 0, and it is the only value in the record that is not
  // zero.
  EXPECT_EQ(u16At(info, 0), 1);  // lowest
  EXPECT_EQ(info.substr(2), std::string(404, '\0'));
  EXPECT_EQ(base->getHighMsgNumber(), 0);
  EXPECT_EQ(base->getLowMsgNumber(), 1);
}

TEST_F(HudsonBaseTest, FirstLocalMessageLaysOutEveryRecord) {
  auto base = open(7);
  base->setMailType(MailType::kLocal);
  base->beginNewMessage();
  base->writeLine("Hello");
  base->setFrom("Kelto Sender");
  base->setTo("Sysop");
  base->setSubject("VIP caller");
  base->setPrivate(true);
  base->setDate("12-31-99");
  base->setTime("23:59");
  base->setLocal(true);
  base->writeKludge("\x01PID: Kelto 1.03");
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  EXPECT_EQ(base->getMsgNumber(), 1);
  EXPECT_EQ(base->getMsgLocation(), 0);

  const std::string hdr = file("msghdr.bbs");
  ASSERT_EQ(hdr.size(), 187u);
  // The whole record is compared, so a byte the save leaves unset or fills with rubbish fails the
  // test just as a wrong field does. Texts are a length byte and then the characters in a field of
  // fixed width: addressee and sender take 36 bytes each (42 to 77, 78 to 113), the subject 73
  // (114 to 186).
  std::string expected(187, '\0');
  expected[0] = 1;             // number
  expected[10] = 1;            // one text block, starting at block 0
  expected[24] = 0x40 | 0x08;  // local, private
  expected[26] = 7;            // board
  // The length byte stands in a literal of its own because a hex escape takes in the hex digits
  // that follow it: written as one literal, the 2 and 3 of the time would become part of the
  // escape. The size is given because a length byte may be zero in other cases and the count is
  // then explicit.
  expected.replace(27, 6,
                   std::string("\x05"
                               "23:59",
                               6));
  expected.replace(33, 9,
                   std::string("\x08"
                               "12-31-99",
                               9));
  expected.replace(42, 6,
                   std::string("\x05"
                               "Sysop",
                               6));
  expected.replace(78, 13,
                   std::string("\x0c"
                               "Kelto Sender",
                               13));
  expected.replace(114, 11,
                   std::string("\x0a"
                               "VIP caller",
                               11));
  EXPECT_EQ(hdr, expected);

  // Number 1 with its low byte first, then board 7: three bytes for each message.
  EXPECT_EQ(file("msgidx.bbs"), std::string("\x01\x00\x07", 3));
  EXPECT_EQ(file("msgtoidx.bbs"), std::string("\x05"
                                              "Sysop",
                                              6) +
                                      std::string(30, '\0'));
  // Both writeLine and writeKludge end their line with a CR. That makes 6 + 17 = 23 characters,
  // and 23 is the length byte at the start of the block.
  const std::string body = "Hello\r\x01PID: Kelto 1.03\r";
  std::string block(256, '\0');
  block[0] = static_cast<char>(body.size());
  block.replace(1, body.size(), body);
  EXPECT_EQ(file("msgtxt.bbs"), block);

  const HudsonInfo info = infoOf(file("msginfo.bbs"));
  EXPECT_EQ(info.lowMsg, 1);
  EXPECT_EQ(info.highMsg, 1);
  EXPECT_EQ(info.totalMsgs, 1);
  // Board b is counted in element b - 1. The loop goes over the other 199 boards too, so a count
  // put one place off is noticed.
  for (int board = 1; board <= 200; ++board) {
    EXPECT_EQ(info.boardCounts[board - 1], board == 7 ? 1 : 0) << board;
  }
  // A local message is not exported, so the save must not create a list, not even an empty one.
  EXPECT_FALSE(scratch.exists("echomail.bbs"));
  EXPECT_FALSE(scratch.exists("netmail.bbs"));
}

TEST_F(HudsonBaseTest, UnsetHeaderTextsAreBlankAndDefaultTimes) {
  auto base = open(1);
  base->beginNewMessage();
  // Nothing is set and nothing is written, yet the save succeeds: the stored defaults come from
  // the base and not from the caller.
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  const HudsonHeader header = headerAt(file("msghdr.bbs"), 0);
  EXPECT_EQ(header.time, "00:00");
  EXPECT_EQ(header.date, "00-00-00");
  EXPECT_EQ(header.to, "* Blank *");
  EXPECT_EQ(header.from, "* Blank *");
  EXPECT_EQ(header.subject, "* Blank *");
}

TEST_F(HudsonBaseTest, MailTypesSetTheirBitsAndExportLists) {
  struct Case {
    MailType type;
    bool echoed;
    uint8_t msgAttr;         // besides local 40h
    const char* exportFile;  // null: none is written
  };
  // An export list is written only when the message is echoed and its type is echomail or netmail.
  // Echoed local mail gets none, and netmail that is not echoed keeps bit 04h but loses 02h.
  const Case cases[] = {
      {MailType::kLocal, true, 0x00, nullptr}, {MailType::kEcho, true, 0x20, "echomail.bbs"},
      {MailType::kEcho, false, 0x00, nullptr}, {MailType::kNet, true, 0x06, "netmail.bbs"},
      {MailType::kNet, false, 0x04, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string dir = scratch.path() + std::to_string(n++) + "/";
    auto base = openBase(test.files, test.system, 2, dir);
    // One message first, so that the export entry is header index 1.
    ASSERT_EQ(postLocal(*base, "All", "first", "x\r").code(), 0);
    base->setMailType(c.type);
    base->beginNewMessage();
    base->setEchoed(c.echoed);
    base->setOrig(NetAddress{2, 280, 5, 3});
    base->setDest(NetAddress{1, 100, 200, 4});
    base->writeLine("Body");
    base->setLocal(true);
    ASSERT_EQ(base->saveNewMessage().code(), 0);

    const HudsonHeader header = headerAt(testing::snapshot(dir)["msghdr.bbs"], 1);
    // The bits are compared as a whole, so a stray one fails as well: echoed netmail is 40h | 06h
    // = 46h.
    EXPECT_EQ(header.msgAttr, 0x40 | c.msgAttr);
    EXPECT_EQ(header.origZone, 2);
    EXPECT_EQ(header.origNet, 280);
    EXPECT_EQ(header.origNode, 5);
    EXPECT_EQ(header.destZone, 1);
    EXPECT_EQ(header.destNet, 100);
    EXPECT_EQ(header.destNode, 200);
    const auto files = snapshot(dir);
    for (const char* name : {"echomail.bbs", "netmail.bbs"}) {
      if (c.exportFile && std::string(name) == c.exportFile) {
        // An entry is the index of the header, low byte first, and not the message number: the
        // second message has number 2 and index 1.
        EXPECT_EQ(files.at(name), std::string("\x01\x00", 2)) << name;
      } else {
        EXPECT_FALSE(files.count(name)) << name;
      }
    }
    // Point lines go into the body of netmail only.
    const std::string text = files.at("msgtxt.bbs").substr(256);
    // The points of the two addresses, 3 and 4, have no field in the header and go in front of the
    // body as control lines. The 01h stands in its own literal because the F after it is a hex
    // digit and would be read as part of the escape.
    const std::string expected = c.type == MailType::kNet ? "\x01"
                                                            "FMPT 3\r\x01TOPT 4\rBody\r"
                                                          : "Body\r";
    EXPECT_EQ(text.substr(1, static_cast<uint8_t>(text[0])), expected);
  }
}

TEST_F(HudsonBaseTest, ExportEntryIsAppendedToAnExistingDosList) {
  // The list is there in capitals before the base is created around it in lower case. The save
  // must find it whatever the case of its name, or the exporter's list and the new one would be
  // two files.
  scratch.write("ECHOMAIL.BBS", std::string("\x09\x00", 2));
  auto base = open(3);
  base->setMailType(MailType::kEcho);
  base->beginNewMessage();
  base->setEchoed(true);
  base->writeLine("x");
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  // The old entry 9 stays in front and the new message, header index 0, follows it. Entries are
  // appended without a look at what the old ones name.
  EXPECT_EQ(file("ECHOMAIL.BBS"), std::string("\x09\x00\x00\x00", 4));
  EXPECT_EQ(snapshot(scratch.path()).count("echomail.bbs"), 0u);
}

TEST_F(HudsonBaseTest, HeaderTextsArePaddedAndCut) {
  struct Case {
    const char* date;
    const char* time;
    const char* storedDate;
    const char* storedTime;
  };
  // Single digits get a leading zero, other separators become the usual one, and what is too long
  // is cut at the end: the year 1999 is left as 19 because the field keeps eight characters.
  const Case cases[] = {
      {"12-31-99", "14:05", "12-31-99", "14:05"},
      {"1-31-99", "9:05", "01-31-99", "09:05"},
      {"", "", "00-00-00", "00:00"},
      {"12/31/1999", "14:05:33", "12-31-19", "14:05"},
      {"12.31.99", "14.05", "12-31-99", "14:05"},
  };
  auto base = open(1);
  for (const Case& c : cases) {
    // One base goes through all the rows, so each row must start from a blank message. Only the
    // last message is saved, which is why the long texts below are found in header 0.
    base->beginNewMessage();
    base->setDate(c.date);
    base->setTime(c.time);
    EXPECT_EQ(base->getDate(), c.storedDate) << c.date;
    EXPECT_EQ(base->getTime(), c.storedTime) << c.time;
  }
  const std::string longName(40, 'n');
  const std::string longSubject(80, 's');
  base->setFrom(longName);
  base->setTo(longName);
  base->setSubject(longSubject);
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  const HudsonHeader header = headerAt(file("msghdr.bbs"), 0);
  EXPECT_EQ(header.from, std::string(35, 'n'));
  EXPECT_EQ(header.to, std::string(35, 'n'));
  EXPECT_EQ(header.subject, std::string(72, 's'));
  // 23h is 35, and 1 + 35 characters fill the 36 bytes of the entry with nothing left over for
  // padding.
  EXPECT_EQ(file("msgtoidx.bbs"), "\x23" + std::string(35, 'n'));
}

TEST_F(HudsonBaseTest, BodiesFillBlocksOf255Characters) {
  struct Case {
    std::string body;
    std::vector<int> lengths;  // of the blocks written
    char last;                 // the last character stored
  };
  const std::string full(64 * 255, 'f');
  // A body that does not end in a CR gets one, and it counts: 254 characters fill one block, 255
  // need a second block for the CR alone. 300 characters and a line feed become 302, split as 255
  // + 47. The empty body gets no CR but still takes one block of length 0.
  const Case cases[] = {
      {"", {0}, '\0'},
      {std::string(254, 'a'), {255}, '\r'},
      {std::string(255, 'a'), {255, 1}, '\r'},
      {std::string(299, 'a') + "\r", {255, 45}, '\r'},
      {std::string(300, 'a') + "\n", {255, 47}, '\r'},    // a line feed ends no line
      {full.substr(1), std::vector<int>(64, 255), '\r'},  // the CR fills the last block
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string dir = scratch.path() + std::to_string(n++) + "/";
    auto base = openBase(test.files, test.system, 1, dir);
    base->beginNewMessage();
    writeBody(*base, c.body);
    ASSERT_EQ(base->saveNewMessage().code(), 0);
    const auto files = snapshot(dir);
    const std::string& text = files.at("msgtxt.bbs");
    ASSERT_EQ(text.size(), c.lengths.size() * 256);
    EXPECT_EQ(headerAt(files.at("msghdr.bbs"), 0).numBlocks, c.lengths.size());
    for (size_t b = 0; b < c.lengths.size(); ++b) {
      EXPECT_EQ(static_cast<uint8_t>(text[b * 256]), c.lengths[b]) << b;
    }
    // Finds the last stored character from the block lengths, each block being a length byte and
    // 255 characters. For {255, 45} this is 256 + 45 = 301. For the empty body it is 0, the length
    // byte itself, which is why that row expects a zero.
    const size_t lastAt = (c.lengths.size() - 1) * 256 + c.lengths.back();
    EXPECT_EQ(text[lastAt], c.last);
    // Bytes behind the text are zero.
    EXPECT_EQ(text.substr(lastAt + 1), std::string(text.size() - lastAt - 1, '\0'));
  }
  // A body longer than the 64 blocks is refused whole, never cut; so is
  // one that fills them without the CR that ends it.
  for (const std::string& body : {full + "more", full}) {
    const std::string dir = scratch.path() + std::to_string(n++) + "/";
    auto base = openBase(test.files, test.system, 1, dir);
    base->beginNewMessage();
    writeBody(*base, body);
    EXPECT_EQ(base->maxReportBytes(), 64u * 255);
    // The CR that will end the body is already counted: 64 * 255 = 16320 characters make 16321,
    // one more than fits.
    EXPECT_EQ(base->composedBytes(), body.size() + 1);
    EXPECT_EQ(base->saveNewMessage().code(), kReportTooLong);
    EXPECT_EQ(snapshot(dir).at("msghdr.bbs"), "");
    EXPECT_EQ(snapshot(dir).at("msgtxt.bbs"), "");
  }
}

TEST_F(HudsonBaseTest, SecondMessageFollowsTheFirst) {
  auto base = open(1);
  // 255 characters and the added CR take two blocks, so the second message must start at block 2.
  // A save that took the header index for the block would give 1.
  ASSERT_EQ(postLocal(*base, "A", "one", std::string(255, 'x')).code(), 0);
  ASSERT_EQ(postLocal(*base, "B", "two", "y\r").code(), 0);
  EXPECT_EQ(base->getMsgNumber(), 2);
  EXPECT_EQ(base->getMsgLocation(), 1);
  const HudsonHeader second = headerAt(file("msghdr.bbs"), 1);
  EXPECT_EQ(second.msgNum, 2);
  EXPECT_EQ(second.startBlock, 2);
  EXPECT_EQ(second.numBlocks, 1);
  EXPECT_EQ(infoOf(file("msginfo.bbs")).totalMsgs, 2);
}

// Readers start at MSGINFO's lowest number: one above the new message
// (another program's leftover in an emptied base) comes down to it, and a
// lowest of 0, as other programs write it, stays.
TEST_F(HudsonBaseTest, LowestNumberAboveTheNewMessageComesDownToIt) {
  const struct {
    uint16_t lowest;
    uint16_t after;
  } cases[] = {{900, 1}, {1, 1}, {0, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lowest);
    const std::string dir = scratch.path() + std::to_string(n++) + "/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(fixtures::writeHudsonBase(dir, {}));
    std::string info = testing::snapshot(dir)["msginfo.bbs"];
    // The bytes are set in the file image itself, low byte first: 900 is 0384h, so 84h and then
    // 03h.
    info[0] = static_cast<char>(c.lowest & 0xFF);
    info[1] = static_cast<char>(c.lowest >> 8);
    std::ofstream(dir + "msginfo.bbs", std::ios::binary) << info;
    auto base = openBase(test.files, test.system, 1, dir);
    ASSERT_EQ(postLocal(*base, "All", "first", "x\r").code(), 0);
    EXPECT_EQ(base->getMsgNumber(), 1);
    EXPECT_EQ(infoOf(testing::snapshot(dir)["msginfo.bbs"]).lowMsg, c.after);
  }
}

TEST_F(HudsonBaseTest, DosBaseWithCapitalNamesIsUsedInPlace) {
  const fixtures::HudsonBaseOptions dos{true};
  ASSERT_TRUE(
      fixtures::writeHudsonBase(scratch.path(), {{1, "All", "Sysop", "Old", "old\r"}}, dos));
  auto base = open(1);
  ASSERT_EQ(postLocal(*base, "Sysop", "New", "new\r").code(), 0);
  EXPECT_EQ(base->getMsgNumber(), 2);
  const auto files = snapshot(scratch.path());
  // Five files in all, so the save has used the ones in capitals and created none beside them.
  EXPECT_EQ(files.size(), 5u);  // no lower-case twins
  EXPECT_EQ(files.at("MSGHDR.BBS").size(), 2 * 187u);
  EXPECT_EQ(infoOf(files.at("MSGINFO.BBS")).boardCounts[0], 2);
}

TEST_F(HudsonBaseTest, InconsistentBasesAreRefusedAndLeftUntouched) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& dir);
  };
  // Two messages lie on two boards, and each row breaks one file. A directory with some of the
  // files is not taken for a new one: what is missing is not created, since an empty file would
  // contradict the headers that are there. Of the two indexes, the addressee index is the one made
  // too long, with three entries for two headers.
  const Case cases[] = {
      {"text file missing",
       [](const std::string& dir) { std::filesystem::remove(dir + "msgtxt.bbs"); }},
      {"addressee index one record long",
       [](const std::string& dir) { std::filesystem::resize_file(dir + "msgtoidx.bbs", 3 * 36); }},
      {"info record short",
       [](const std::string& dir) { std::filesystem::resize_file(dir + "msginfo.bbs", 405); }},
      {"info record empty",
       [](const std::string& dir) { std::filesystem::resize_file(dir + "msginfo.bbs", 0); }},
      {"info missing",
       [](const std::string& dir) { std::filesystem::remove(dir + "msginfo.bbs"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = scratch.path() + std::to_string(n++) + "/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {2}}));
    c.spoil(dir);
    const auto before = snapshot(dir);
    Status opened;
    auto base = openBase(test.files, test.system, 1, dir, &opened);
    // The refusal comes from opening, and the snapshot shows that the attempt itself neither
    // repairs nor creates anything.
    EXPECT_EQ(opened.code(), 5000);
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST_F(HudsonBaseTest, BoardOutsideTheInfoRecordIsRefused) {
  // 000 and 201 are the nearest values outside 1 to 200, whose counts would lie before and behind
  // the 200 elements. Text without a number and a negative one must end the same way.
  for (const char* area : {"000", "201", "abc", "999", "-01"}) {
    SCOPED_TRACE(area);
    auto base = HudsonBase::create(test.files, test.system);
    base->setAreaPath(area + scratch.path());
    // Opening still succeeds with such a board; the save is what refuses it, and it does so before
    // it writes to any file.
    ASSERT_EQ(base->open().code(), 0);
    const auto before = snapshot(scratch.path());
    base->beginNewMessage();
    base->writeLine("x");
    EXPECT_EQ(base->saveNewMessage().code(), hudson::kBadBoard);
    EXPECT_EQ(snapshot(scratch.path()), before);
  }
}

TEST_F(HudsonBaseTest, FullTextFileIsRefused) {
  auto base = open(1);
  // The file grows after the base was opened, so the save must find out the length for itself and
  // cannot rely on what opening saw. No header may be written for a text that has no place.
  std::filesystem::resize_file(scratch.file("msgtxt.bbs"), 65281ull * 256);
  base->beginNewMessage();
  EXPECT_EQ(base->saveNewMessage().code(), 99);
  EXPECT_EQ(file("msghdr.bbs").size(), 0u);
}

// Number FFFFh would mark the message deleted, and one more would wrap to 0.
TEST_F(HudsonBaseTest, SaveStopsBeforeTheLastSixteenBitNumber) {
  struct Case {
    uint16_t highest;
    uint16_t code;
  };
  // The new number is the highest plus one: FFFDh gives FFFEh, the last one allowed. FFFEh would
  // give the deleted mark FFFFh, and FFFFh would give 0.
  const Case cases[] = {{0xFFFD, 0},
                        {0xFFFE, hudson::kNumbersExhausted},
                        {0xFFFF, hudson::kNumbersExhausted}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highest);
    const std::string dir = scratch.path() + std::to_string(n++) + "/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}}));
    std::string info = testing::snapshot(dir)["msginfo.bbs"];
    info[2] = static_cast<char>(c.highest & 0xFF);
    info[3] = static_cast<char>(c.highest >> 8);
    std::ofstream(dir + "msginfo.bbs", std::ios::binary) << info;
    auto base = openBase(test.files, test.system, 1, dir);
    const auto before = snapshot(dir);
    EXPECT_EQ(postLocal(*base, "All", "next", "x\r").code(), c.code);
    if (c.code != 0) {
      // The refusal comes after the lock was taken but before the first write, so both have to be
      // checked: unchanged files and a lock that can be had again.
      EXPECT_EQ(snapshot(dir), before);
      EXPECT_TRUE(base->lockBase()) << "the lock was given back";
    } else {
      EXPECT_EQ(base->getMsgNumber(), 0xFFFE);
    }
  }
}

// A failed creation leaves no empty MSGINFO.BBS behind that would have every
// later run refuse the directory.
TEST_F(HudsonBaseTest, FailedCreationTakesItsFilesBack) {
  for (FileOp op : {FileOp::kWrite, FileOp::kCreateNew}) {
    SCOPED_TRACE(static_cast<int>(op));
    const std::string dir = scratch.path() + std::to_string(static_cast<int>(op)) + "/";
    // The two faults hit different stages: a write to the information record, and the creation of
    // another of the files. In both cases the files already made must go again.
    test.files.failCall(op, op == FileOp::kWrite ? "msginfo.bbs" : "msgtxt.bbs", 1,
                        errc::kDiskFull);
    Status opened;
    openBase(test.files, test.system, 1, dir, &opened);
    test.files.clearFaults();
    EXPECT_EQ(opened.code(), errc::kDiskFull);
    EXPECT_TRUE(snapshot(dir).empty());
    // The same directory is tried once more without faults. Had anything been left behind, opening
    // would find a base with files missing and refuse it with 5000.
    openBase(test.files, test.system, 1, dir, &opened);
    EXPECT_EQ(opened.code(), 0);
    EXPECT_EQ(snapshot(dir).size(), 5u);
  }
}

// Reading a full body to its end leaves the cursor behind the 64th block, and
// setTextPosition takes any value; writing and saving stay in the body.
TEST_F(HudsonBaseTest, CursorOutsideTheBodyStaysInsideTheBuffer) {
  auto base = open(1);
  base->beginNewMessage();
  // 64 * 255 - 1 = 16319 characters and the CR fill the 64 blocks to the last byte, the largest
  // body that can be saved.
  writeBody(*base, std::string(64 * 255 - 1, 'f'));
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  base->readHeader();
  base->loadText();
  while (!base->endOfText()) base->readChar();
  base->writeChar('x');
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  EXPECT_EQ(headerAt(file("msghdr.bbs"), 1).numBlocks, 64);

  // A position holds the block, counted from 1, in its upper 16 bits and the offset in the block
  // in its lower 16. The values try block 0, an offset of 65535 in block 1, block 32767, and a
  // negative number. What is kept must be a block from 1 to 64 and an offset of at most 255.
  for (int32_t position : {0, 0x00010000 | 0xFFFF, 0x7FFF0000, -1}) {
    SCOPED_TRACE(position);
    base->setTextPosition(position);
    const int32_t kept = base->getTextPosition();
    EXPECT_GE(kept >> 16, 1);
    EXPECT_LE(kept >> 16, 64);
    EXPECT_LE(kept & 0xFFFF, 255);
    base->readChar();
    base->writeChar('y');
  }
  // The last 'y' came behind the full buffer: the body is refused, not cut.
  EXPECT_EQ(base->saveNewMessage().code(), kReportTooLong);
}

TEST_F(HudsonBaseTest, AreaPathGivesBoardAndDirectory) {
  auto base = HudsonBase::create(test.files, test.system);
  // The first three characters are the board and the rest is the directory. A missing separator at
  // the end is added in the style of the path, here a backslash; a blank in front of the number is
  // allowed, as in " 42".
  base->setAreaPath("001C:\\RA\\MSGBASE");
  EXPECT_EQ(base->board(), 1);
  EXPECT_EQ(base->directory(), "C:\\RA\\MSGBASE\\");
  base->setAreaPath(" 42/srv/bbs/msg/");
  EXPECT_EQ(base->board(), 42);
  EXPECT_EQ(base->directory(), "/srv/bbs/msg/");
  // A long host path is kept whole, not cut to some other directory.
  const std::string longDir = "/srv/bbs/" + std::string(70, 'd') + "/msgbase/";
  base->setAreaPath("007" + longDir);
  EXPECT_EQ(base->directory(), longDir);
}

TEST_F(HudsonBaseTest, SavesUnderTheCallersLockReachTheInfoRecordWhenItEnds) {
  auto base = open(4);
  ASSERT_TRUE(base->lockBase());
  ASSERT_EQ(postLocal(*base, "A", "one", "x\r").code(), 0);
  ASSERT_EQ(postLocal(*base, "B", "two", "y\r").code(), 0);
  // While the caller holds the lock, the new counters are kept in memory and the record on disk
  // still shows the old ones. The second save must number from memory, or it would give number 1
  // again.
  EXPECT_EQ(infoOf(file("msginfo.bbs")).highMsg, 0);  // still held
  // Closing ends the lock and writes the record, so its code must be looked at: this is where a
  // failure to write the counters would show.
  ASSERT_EQ(base->close().code(), 0);
  const HudsonInfo info = infoOf(file("msginfo.bbs"));
  EXPECT_EQ(info.highMsg, 2);
  EXPECT_EQ(info.boardCounts[3], 2);
}

// --- Saves that fail part-way ---

// Every write a save makes, failed in turn, must leave the base as it was;
// the next save then succeeds with the number the failed one would have had.
// The echomail list exists beforehand; the netmail list is created by the
// save and must be gone again after a failure.
TEST_F(HudsonBaseTest, FailedWriteAtAnyStepLeavesTheBaseAsItWas) {
  for (MailType type : {MailType::kLocal, MailType::kEcho, MailType::kNet}) {
    // The loop finds out by itself how many writes a save makes. Once nth is beyond the last of
    // them, the fault is not reached, the save succeeds and the loop goes on to the next mail
    // type.
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("type " + std::to_string(static_cast<int>(type)) + " write " +
                   std::to_string(nth));
      // Each failed write gets a directory of its own, so what an earlier turn saved cannot hide
      // or cause a difference.
      const std::string dir = scratch.path() + std::to_string(static_cast<int>(type)) + "_" +
                              std::to_string(nth) + "/";
      std::filesystem::create_directories(dir);
      ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {2}, {1}}));
      if (type == MailType::kEcho) {
        std::ofstream(dir + "echomail.bbs", std::ios::binary) << std::string("\x01\x00", 2);
      }
      auto base = openBase(test.files, test.system, 1, dir);
      base->setMailType(type);
      base->beginNewMessage();
      base->setEchoed(true);
      // 600 characters and the CR need three blocks, so the text is longer than one block when a
      // write fails.
      writeBody(*base, std::string(600, 'z'));
      const auto before = snapshot(dir);

      test.files.failCall(FileOp::kWrite, "", nth, errc::kDiskFull);
      const Status saved = base->saveNewMessage();
      test.files.clearFaults();
      if (saved.ok()) {
        EXPECT_GE(nth, 5) << "a save makes at least five writes";
        break;
      }
      EXPECT_EQ(saved.code(), errc::kDiskFull);
      // The snapshot compares names and contents, so a list created by the save and left behind
      // shows just as a changed byte does.
      EXPECT_EQ(snapshot(dir), before);

      // The same base saves again without composing anew: a failed save must keep the message and
      // must not use up its number. Three messages are there, so it is number 4.
      ASSERT_EQ(base->saveNewMessage().code(), 0);
      EXPECT_EQ(base->getMsgNumber(), 4);
      // A second base reads the files from disk, so the result cannot come from what the first one
      // remembers.
      auto reread = openBase(test.files, test.system, 1, dir);
      EXPECT_EQ(reread->getHighMsgNumber(), 4);
      EXPECT_EQ(reread->checkFiles(), 0);
    }
  }
}

TEST_F(HudsonBaseTest, DiskFullInTheTextFileCutsThePartialWriteOff) {
  ASSERT_TRUE(fixtures::writeHudsonBase(scratch.path(), {{1}}));
  auto base = open(1);
  base->beginNewMessage();
  writeBody(*base, std::string(1000, 'z'));
  const auto before = snapshot(scratch.path());
  // The body needs four blocks, 1024 bytes. 300 is not a multiple of 256, so the disk fills up
  // inside a block, and a save that only left out the header would leave a torn block at the end.
  test.files.diskFullAfter("MSGTXT.BBS", 300);
  EXPECT_EQ(base->saveNewMessage().code(), errc::kDiskFull);
  EXPECT_EQ(snapshot(scratch.path()), before);
}

TEST_F(HudsonBaseTest, LockHeldThroughEveryTryGivesFiveAndWritesNothing) {
  auto base = open(1);
  const auto before = snapshot(scratch.path());
  // Calls made up to here are subtracted, since opening the base may have locked the file as well.
  const int locksBefore = test.files.calls(FileOp::kLock, "msginfo.bbs");
  test.files.failAlways(FileOp::kLock, "msginfo.bbs", errc::kLockViolation);
  base->beginNewMessage();
  EXPECT_EQ(base->saveNewMessage().code(), hudson::kLockFailed);
  // 150 tries with 100 ms of sleep each make 15 seconds, counted on the fake clock, so the test
  // does not wait. The sleep total shows that a wait follows the last failed try too.
  EXPECT_EQ(test.files.calls(FileOp::kLock, "msginfo.bbs") - locksBefore, 150);
  EXPECT_EQ(test.system.sleptMs(), 150u * 100);
  EXPECT_EQ(snapshot(scratch.path()), before);
}

TEST_F(HudsonBaseTest, LockGrantedOnTheLastTrySaves) {
  auto base = open(1);
  // One failure fewer than the limit of 150, so the last try is the one that is granted. A loop
  // that stopped one try early would fail here.
  test.files.failCalls(FileOp::kLock, "msginfo.bbs", 149, errc::kLockViolation);
  base->beginNewMessage();
  EXPECT_EQ(base->saveNewMessage().code(), 0);
  EXPECT_EQ(base->getMsgNumber(), 1);
}

// --- Reading back ---

class HudsonReadTest : public HudsonBaseTest {
 protected:
  // The numbers run through both boards in table order, so each board has gaps that a seek must
  // step over. The bodies serve the reading tests: two lines, control lines in front of text, and
  // a line longer than one block.
  void SetUp() override {
    // Board 1: 1, 3 (received), 5; board 2: 2, 4. All to "Sysop" but 5.
    std::vector<fixtures::HudsonMessage> table = {
        {1, "Sysop", "Ann", "one", "First line\rSecond\r"},
        {2, "Sysop", "Bob", "two", "Board two\r"},
        {1, "SYSOP", "Cat", "three", "Read already\r"},
        {2, "sysop", "Dan", "four", "\x01MSGID: 1\r\x01PID: x\rText\r"},
        {1, "Other", "Eve", "five", std::string(300, 'w') + "\r"},
    };
    table[2].msgAttr |= hudson::kMsgReceived;
    ASSERT_TRUE(fixtures::writeHudsonBase(scratch.path(), table));
  }

  std::vector<int32_t> walkForward(HudsonBase& base) {
    std::vector<int32_t> numbers;
    // seekFirst stops at the first message of the board with at least the given number, so
    // starting from 1 takes in the whole board.
    for (base.seekFirst(1); base.seekFound(); base.seekNext())
      numbers.push_back(base.getMsgNumber());
    return numbers;
  }
};

TEST_F(HudsonReadTest, SeeksWalkOneBoardBothWays) {
  auto one = open(1);
  EXPECT_EQ(walkForward(*one), (std::vector<int32_t>{1, 3, 5}));
  auto two = open(2);
  EXPECT_EQ(walkForward(*two), (std::vector<int32_t>{2, 4}));

  // Number 2 is on the other board, so the seek goes on to 3. Its location is 2 because locations
  // count the headers of all boards from 0.
  one->seekFirst(2);
  ASSERT_TRUE(one->seekFound());
  EXPECT_EQ(one->getMsgNumber(), 3);
  EXPECT_EQ(one->getMsgLocation(), 2);
  one->seekPrior();
  ASSERT_TRUE(one->seekFound());
  EXPECT_EQ(one->getMsgNumber(), 1);
  one->seekPrior();
  EXPECT_FALSE(one->seekFound());

  // A seek past the last message finds nothing but leaves the position behind the end, so one step
  // back gives the last message of the board.
  one->seekFirst(6);
  EXPECT_FALSE(one->seekFound());
  one->seekPrior();
  ASSERT_TRUE(one->seekFound());
  EXPECT_EQ(one->getMsgNumber(), 5);
  EXPECT_EQ(one->getHighActiveNumber(), 5);
  EXPECT_EQ(two->getHighActiveNumber(), 4);
  auto empty = open(3);
  EXPECT_EQ(empty->getHighActiveNumber(), 0);
}

TEST_F(HudsonReadTest, HeaderAndBodyReadBack) {
  auto base = open(1);
  base->seekFirst(1);
  base->readHeader();
  ASSERT_EQ(base->readStatus(), 0);
  EXPECT_EQ(base->getFrom(), "Ann");
  EXPECT_EQ(base->getTo(), "Sysop");
  EXPECT_EQ(base->getSubject(), "one");
  EXPECT_EQ(base->getDate(), "01-02-95");
  EXPECT_EQ(base->getTime(), "12:00");
  EXPECT_TRUE(base->isLocal());
  EXPECT_FALSE(base->isReceived());
  EXPECT_EQ(base->getBoard(), 1);
  base->loadText();
  ASSERT_EQ(base->readStatus(), 0);
  EXPECT_EQ(base->readLine(79), "First line");
  EXPECT_FALSE(base->lastLineWrapped());
  EXPECT_EQ(base->readLine(79), "Second");
  // Reading on after the last line gives an empty line, and only then is the end of the text
  // reported. A caller must look at endOfText to tell this from an empty line in the message.
  EXPECT_EQ(base->readLine(79), "");
  EXPECT_TRUE(base->endOfText());
}

TEST_F(HudsonReadTest, ControlLinesAreSkippedByReadTextLine) {
  auto base = open(2);
  // Board 2 has no number 3, so this lands on 4, whose body starts with two control lines.
  base->seekFirst(3);
  ASSERT_EQ(base->getMsgNumber(), 4);
  base->readHeader();
  base->loadText();
  EXPECT_EQ(base->readTextLine(79), "Text");
}

TEST_F(HudsonReadTest, TextSpanningBlocksReadsAcrossTheBoundary) {
  auto base = open(1);
  base->seekFirst(5);
  base->readHeader();
  base->loadText();
  // The line has no blank to wrap at and is cut at the width, which is also the end of the first
  // block. The 45 characters left come from the second block, so the length byte between them must
  // not show up as text.
  EXPECT_EQ(base->readLine(255), std::string(255, 'w'));
  EXPECT_TRUE(base->lastLineWrapped());
  EXPECT_EQ(base->readLine(255), std::string(45, 'w'));
  EXPECT_FALSE(base->lastLineWrapped());
}

TEST_F(HudsonReadTest, AddresseeSearchSkipsReceivedMessages) {
  auto base = open(1);
  std::vector<int32_t> found;
  // Blanks around the name and its case do not matter. The search covers all boards although the
  // base was opened for board 1, and so finds 2 and 4 too; 3 is left out because it has been
  // received.
  for (base->findAddressedFirst("  sysop ", "Nobody"); base->findAddressedFound();
       base->findAddressedNext()) {
    found.push_back(base->getMsgNumber());
  }
  EXPECT_EQ(found, (std::vector<int32_t>{1, 2, 4}));
  // This time the second name matches. The subject can be asked for without readHeader, since the
  // search has the header of its find at hand.
  base->findAddressedFirst("nobody", "OTHER");
  ASSERT_TRUE(base->findAddressedFound());
  EXPECT_EQ(base->getSubject(), "five");
}

TEST_F(HudsonReadTest, DeleteMarksEveryFileAndCounts) {
  auto base = open(1);
  EXPECT_EQ(base->countMessages(), 3);
  base->seekFirst(3);
  base->deleteMessage();
  ASSERT_EQ(base->readStatus(), 0);
  EXPECT_EQ(base->countMessages(), 2);
  base->deleteMessage();  // twice counts once
  EXPECT_EQ(base->countMessages(), 2);
  EXPECT_EQ(infoOf(file("msginfo.bbs")).totalMsgs, 4);
  // Message 3 is entry 2, at byte 2 * 3 = 6. Its number becomes FFFFh while the board byte stays,
  // and the entry keeps its place so that the entries behind it still match their headers.
  EXPECT_EQ(file("msgidx.bbs").substr(6, 3), std::string("\xff\xff\x01", 3));
  EXPECT_EQ(file("msgtoidx.bbs").substr(2 * 36, 12), "\x0b* Deleted *");
  EXPECT_TRUE(headerAt(file("msghdr.bbs"), 2).msgAttr & hudson::kMsgDeleted);
  // The deleted message is passed over by the seeks although its header is still in the file.
  EXPECT_EQ(walkForward(*base), (std::vector<int32_t>{1, 5}));
}

TEST_F(HudsonReadTest, RewriteHeaderMarksReceived) {
  auto base = open(1);
  base->seekFirst(1);
  base->readHeader();
  base->setReceived(true);
  base->rewriteHeader();
  ASSERT_EQ(base->readStatus(), 0);
  // Marking the header received also replaces the name in the addressee index, so the search below
  // goes past message 1 to message 2 without reading the header's bits.
  EXPECT_EQ(file("msgtoidx.bbs").substr(0, 13), "\x0c* Received *");
  base->findAddressedFirst("Sysop", "");
  ASSERT_TRUE(base->findAddressedFound());
  EXPECT_EQ(base->getMsgNumber(), 2);
}

TEST_F(HudsonReadTest, LastReadRecordsGrowTheFileAndKeepOtherBoards) {
  auto one = open(1);
  auto two = open(2);
  EXPECT_EQ(one->getLastRead(3), 0);
  one->setLastRead(3, 5);
  two->setLastRead(3, 4);
  EXPECT_EQ(one->getLastRead(3), 5);
  EXPECT_EQ(two->getLastRead(3), 4);
  EXPECT_EQ(one->getLastRead(2), 0);
  const std::string lastRead = file("lastread.bbs");
  // A record holds 200 boards of two bytes, 400 bytes. Writing record 3 makes the file 4 * 400 =
  // 1600 bytes long, with records 0 to 2 as zeros; board 2 of record 3 is at 1200 + 2.
  ASSERT_EQ(lastRead.size(), 4 * 400u);
  EXPECT_EQ(u16At(lastRead, 3 * 400), 5);
  EXPECT_EQ(u16At(lastRead, 3 * 400 + 2), 4);
  // A record whose offset would wrap past 32 bits touches nobody's record.
  one->setLastRead(10737419, 9);
  EXPECT_EQ(file("lastread.bbs"), lastRead);
  EXPECT_EQ(one->getLastRead(10737419), 0);
  std::array<uint16_t, 200> highest;
  // Element 0 is board 1. A board without messages gives 0, as board 3 does here.
  one->scanHighestPerBoard(highest);
  EXPECT_EQ(highest[0], 5);
  EXPECT_EQ(highest[1], 4);
  EXPECT_EQ(highest[2], 0);
  EXPECT_EQ(one->indexRecordCount(), 5);
}

TEST_F(HudsonBaseTest, SavedMessagesReadBackThroughTheSeeks) {
  auto one = open(1);
  auto two = open(2);
  for (int i = 0; i < 6; ++i) {
    // The saves alternate between two open bases, so each must take the highest number and the
    // file ends from disk and not from its own last save. Odd turns go to board 2.
    HudsonBase& base = i % 2 ? *two : *one;
    ASSERT_EQ(postLocal(base, "To " + std::to_string(i), "Subject " + std::to_string(i),
                        "Line of message " + std::to_string(i) + "\r")
                  .code(),
              0);
  }
  std::vector<std::string> subjects;
  for (two->seekFirst(1); two->seekFound(); two->seekNext()) {
    two->readHeader();
    two->loadText();
    subjects.push_back(two->getSubject().str() + "|" + two->readLine(80).str());
  }
  EXPECT_EQ(subjects,
            (std::vector<std::string>{"Subject 1|Line of message 1", "Subject 3|Line of message 3",
                                      "Subject 5|Line of message 5"}));
  EXPECT_EQ(two->countMessages(), 3);
  EXPECT_EQ(one->countMessages(), 3);
}

TEST_F(HudsonBaseTest, WordCarriedIntoANarrowerLineIsCutToItsWidth) {
  auto base = open(1);
  base->beginNewMessage();
  writeBody(*base, "abcdefghij klmnopqrstuvwxyz\r");
  ASSERT_EQ(base->saveNewMessage().code(), 0);
  base->readHeader();
  base->loadText();
  // Twenty characters reach into the second word, so the line ends after the blank and "klmnopqrs"
  // is carried over. That is longer than the next width of 4, so it has to be handed out in
  // pieces: "klmn", "opqr", and then "s" joined with the rest of the text.
  EXPECT_EQ(base->readLine(20), "abcdefghij ");
  EXPECT_EQ(base->readLine(4), "klmn");
  EXPECT_TRUE(base->lastLineWrapped());
  EXPECT_EQ(base->readLine(4), "opqr");
  EXPECT_EQ(base->readLine(20), "stuvwxyz");
  EXPECT_FALSE(base->lastLineWrapped());
}

TEST(HudsonReadLineTest, WrapsAtWordsAndDropsTheBlankAfterAWrap) {
  struct Case {
    std::string body;
    uint8_t width;
    std::vector<std::string> lines;  // until the end of the text
    std::vector<bool> wrapped;
  };
  // A blank that still fits stays on the line ("the quick " is 10 wide), one right behind a full
  // line is dropped. A CR right behind a full line ends it without counting as a wrap. Line feeds
  // and 8Dh vanish from the text. The 8Dh literal is split because the e after it is a hex digit.
  const Case cases[] = {
      {"the quick brown fox\r", 10, {"the quick ", "brown fox"}, {true, false}},
      {"abcdefghijkl\r", 5, {"abcde", "fghij", "kl"}, {true, true, false}},
      {"12345 789\r", 5, {"12345", "789"}, {true, false}},
      {"12345\r6\r", 5, {"12345", "6"}, {false, false}},
      {"ab\ncd\x8d"
       "ef\r",
       10,
       {"abcdef"},
       {false}},
      {"no end", 10, {"no end"}, {false}},
      {"\r\r", 10, {"", ""}, {false, false}},
  };
  testing::ScratchDir scratch;
  testing::TestPlatform test;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string dir = scratch.path() + std::to_string(n++) + "/";
    auto base = openBase(test.files, test.system, 1, dir);
    base->beginNewMessage();
    writeBody(*base, c.body);
    ASSERT_EQ(base->saveNewMessage().code(), 0);
    base->seekFirst(1);
    base->readHeader();
    base->loadText();
    std::vector<std::string> lines;
    std::vector<bool> wrapped;
    while (true) {
      const ShortText line = base->readLine(c.width);
      // An empty line alone does not end the loop, or "\r\r" would give no lines; the end of the
      // text must have been reached as well.
      if (base->endOfText() && line.empty()) break;
      lines.push_back(line.str());
      wrapped.push_back(base->lastLineWrapped());
      // No row expects more than three lines, so this stops a reader that never reports the end
      // and lets the comparison fail instead of hanging.
      if (lines.size() > 10) break;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(wrapped, c.wrapped);
  }
}

}  // namespace
}  // namespace kelto
