/*
 * Runs FidoMsgDir against real files in scratch directories: it composes and saves messages,
 * checks the bytes, names and status codes that result, and reads messages back, both its own and
 * hand-built ones. A message file is a 190-byte header and then the text up to a zero byte, so
 * offsets below 190 are header fields and `substr(190)` is the text. A composition runs from
 * beginNewMessage through setters and line writes to saveNewMessage, after which getMsgNumber
 * tells which file to look at. Rivals and vanishing files come from wrappers around the platform's
 * Files, so they strike in the middle of an operation.
 */
#include "msgbase/netmail/fido_msg_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/files_wrapper.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FileOp;
using testing::ScratchDir;
using testing::TestPlatform;

// Every name in the directory, sorted.
std::vector<std::string> listing(const ScratchDir& dir, std::string_view sub = "") {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(sub)))
    names.push_back(entry.path().filename().string());
  // The iterator gives names in no fixed order, while the tests compare whole lists. The order is
  // by byte, so "7.MSG" comes before "7.msg" and "10.msg" before "2.msg".
  std::sort(names.begin(), names.end());
  return names;
}

// Reads a 16-bit field stored low byte first: F4 01 gives 0x01F4, which is 500. Each char goes
// through uint8_t because a signed char of F4 would widen to a negative number and fill the high
// byte with ones. `offset + 1` must lie inside the string.
uint16_t wordAt(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

uint32_t longAt(const std::string& bytes, size_t offset) {
  // The low word comes first: 60 BF 9F 1F gives 0xBF60 and 0x1F9F, together 0x1F9FBF60. The high
  // word is widened before the shift, since as a plain int a word of 0x8000 or more would be
  // shifted into the sign bit.
  return wordAt(bytes, offset) | (static_cast<uint32_t>(wordAt(bytes, offset + 2)) << 16);
}

// A stored message as another program would write it: header then text.
std::string messageFile(const FidoMsgHeader& header, std::string_view text) {
  FidoHeaderBytes bytes = encodeFidoMsgHeader(header);
  // The header is taken with its explicit length because it holds zero bytes, at which a plain C
  // string would end. The text goes on as given, so the caller supplies its closing zero byte.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) + std::string(text);
}

class FidoMsgDirTest : public ::testing::Test {
 protected:
  // The directory `area` (the scratch directory by default), open.
  std::unique_ptr<FidoMsgDir> openDir(Platform& platform, const ScratchDir* area = nullptr) {
    auto dir = std::make_unique<FidoMsgDir>(platform);
    dir->setAreaPath((area ? area : &scratch)->path());
    // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function
    // returning a pointer cannot do. After a failed open the test is marked failed but still gets
    // the object.
    EXPECT_EQ(dir->open().code(), 0);
    return dir;
  }
  // For tests that need no Files wrapper. Those that do build a Platform around the wrapper and
  // pass it to the other overload, while the clock, screen and keyboard stay those of `test`.
  std::unique_ptr<FidoMsgDir> openDir(const ScratchDir* area = nullptr) {
    return openDir(test.platform, area);
  }

  // The composer's sequence for a netmail report.
  void composeReport(FidoMsgDir& dir, const NetAddress& orig, const NetAddress& dest) {
    dir.setMailType(MailType::kNet);
    dir.beginNewMessage();
    dir.setEchoed(false);
    // The addresses are set before the first line of text because their control lines go in where
    // the text stands at that moment. Set later, they would land below the body, as
    // AddressLineAfterTextStartsOnAFreshLine shows.
    dir.setOrig(orig);
    dir.setDest(dest);
    dir.setKillSent(true);
    dir.setCrash(false);
    dir.writeLine("Line one");
    dir.writeLine("");
    // Header fields may follow the text, since they have fixed places in the header. The message
    // is not saved here, so a test can still override a field before it calls saveNewMessage.
    dir.setFrom("Kelto");
    dir.setTo("Sysop");
    dir.setSubject("VIP Caller");
    dir.setPrivate(true);
    dir.setDate("12-31-95");
    dir.setTime("23:59");
    dir.setLocal(true);
    dir.setFileAttach(false);
    dir.writeKludge("\x01PID: Kelto 1.03");
  }

  // googletest builds a new fixture for each test, so every test starts with an empty directory
  // and its first save gets number 2. Objects from openDir are locals of the test body and are
  // gone before these two members are destroyed.
  ScratchDir scratch;
  TestPlatform test;
};

TEST_F(FidoMsgDirTest, ReportIsStoredByteForByte) {
  auto dir = openDir();
  composeReport(*dir, NetAddress{2, 280, 5, 1}, NetAddress{2, 280, 7, 0});
  // Replaces the "Kelto" that composeReport has set. The field is 36 bytes wide, so 35 of the 40
  // letters stay and the last byte is zero.
  dir->setFrom(std::string(40, 'f'));  // longer than the field
  ASSERT_EQ(dir->saveNewMessage().code(), 0);
  EXPECT_EQ(dir->getMsgNumber(), 2);
  dir.reset();
  ASSERT_EQ(listing(scratch), std::vector<std::string>{"2.msg"});

  std::string bytes = scratch.read("2.msg");
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
  // "\x01FMPT" would start with the one character 0x1F. Before I, T and P no split is needed, as
  // these are not hex digits.
  const std::string text =
      "\x01"
      "FMPT 1\r\x01INTL 2:280/7 2:280/5\rLine one\r\r\x01PID: Kelto 1.03\r";
  // The extra byte is the zero that ends the text. Checking the total first keeps the substr and
  // word reads below inside the string.
  ASSERT_EQ(bytes.size(), 190 + text.size() + 1);
  EXPECT_EQ(bytes.substr(0, 36), std::string(35, 'f') + '\0');
  EXPECT_EQ(bytes.substr(36, 36), "Sysop" + std::string(31, '\0'));
  EXPECT_EQ(bytes.substr(72, 72), "VIP Caller" + std::string(62, '\0'));
  // 19 characters and their zero byte fill the field. The length is passed because the constructor
  // would otherwise stop at the zero and compare one byte too few.
  EXPECT_EQ(bytes.substr(144, 20), std::string("31 Dec 95  23:59:00\0", 20));
  EXPECT_EQ(wordAt(bytes, 164), 0);                     // times read
  EXPECT_EQ(wordAt(bytes, 166), 7);                     // destination node
  EXPECT_EQ(wordAt(bytes, 168), 5);                     // origin node
  EXPECT_EQ(wordAt(bytes, 170), 0);                     // cost
  EXPECT_EQ(wordAt(bytes, 172), 280);                   // origin net
  EXPECT_EQ(wordAt(bytes, 174), 280);                   // destination net
  // DOS packed time, the time word first. 23 << 11 | 59 << 5 is 0xBF60, and (1995 - 1980) << 9 |
  // 12 << 5 | 31 is 0x1F9F; each word is stored low byte first.
  EXPECT_EQ(bytes.substr(176, 4), "\x60\xBF\x9F\x1F");  // 1995-12-31 23:59:00
  // This second stamp comes from the test clock, which stands at noon on 1 January 2024, and not
  // from setDate and setTime.
  EXPECT_EQ(longAt(bytes, 180), packDosTime(DateTimeParts{2024, 1, 1, 12, 0, 0}));
  EXPECT_EQ(wordAt(bytes, 184), 0);       // reply to
  // The sum of 0x0001, 0x0080 and 0x0100. Crash (0x0002) and file attach (0x0010) were set to
  // false and must stay clear.
  EXPECT_EQ(wordAt(bytes, 186), 0x0181);  // private, kill-sent, local
  EXPECT_EQ(wordAt(bytes, 188), 0);       // next reply
  EXPECT_EQ(bytes.substr(190), text + '\0');
}

TEST_F(FidoMsgDirTest, HeaderTextsAreCutToLeaveTheirZeroByte) {
  using Setter = void (FidoMsgDir::*)(const ShortText&);
  const struct {
    Setter set;
    size_t offset, width;
  } fields[] = {
      {&FidoMsgDir::setFrom, 0, 36},
      {&FidoMsgDir::setTo, 36, 36},
      {&FidoMsgDir::setSubject, 72, 72},
  };
  for (const auto& f : fields) {
    // One length that just fits, one that would leave no room for the zero byte and one far too
    // long. For the 36-byte fields that is 35, 36 and 66 letters, and all three must store 35
    // letters and a zero.
    for (size_t given : {f.width - 1, f.width, f.width + 30}) {
      // A directory for each round keeps the saved file at 2.msg, the name read below.
      ScratchDir area;
      FidoMsgDir dir(test.platform);
      dir.setAreaPath(area.path());
      ASSERT_EQ(dir.open().code(), 0);
      dir.beginNewMessage();
      (dir.*f.set)(std::string(given, 'x'));
      ASSERT_EQ(dir.saveNewMessage().code(), 0);
      std::string bytes = area.read("2.msg");
      EXPECT_EQ(bytes.substr(f.offset, f.width), std::string(f.width - 1, 'x') + '\0')
          << f.offset << " " << given;
    }
  }
}

TEST_F(FidoMsgDirTest, AddressLinesFollowMailTypeAndOrder) {
  const NetAddress point{2, 280, 5, 1};
  const NetAddress node{2, 280, 7, 0};
  const NetAddress pointDest{2, 280, 7, 3};
  const NetAddress zoneless{0, 280, 5, 0};
  // FMPT carries the origin's point, TOPT the destination's, and INTL names the destination before
  // the origin, without points. The order in the file is the same whichever address was set first.
  // An origin in zone 0 gets no INTL line, and echomail and local mail get no address lines even
  // when both addresses have points.
  const struct {
    const char* name;
    MailType type;
    NetAddress orig, dest;
    bool destFirst;
    const char* lines;
  } cases[] = {
      {"point origin", MailType::kNet, point, node, false,
       "\x01"
       "FMPT 1\r\x01INTL 2:280/7 2:280/5\r"},
      {"point destination", MailType::kNet, node, pointDest, false,
       "\x01TOPT 3\r\x01INTL 2:280/7 2:280/7\r"},
      {"both points", MailType::kNet, point, pointDest, false,
       "\x01"
       "FMPT 1\r\x01TOPT 3\r\x01INTL 2:280/7 2:280/5\r"},
      {"destination set first", MailType::kNet, point, node, true,
       "\x01"
       "FMPT 1\r\x01INTL 2:280/7 2:280/5\r"},
      {"origin zone 0", MailType::kNet, zoneless, node, false, ""},
      {"echomail", MailType::kEcho, point, pointDest, false, ""},
      {"local", MailType::kLocal, point, pointDest, false, ""},
  };
  for (const auto& c : cases) {
    // The rounds share one directory, so numbers climb from 2 and the file must be found through
    // getMsgNumber.
    auto dir = openDir();
    dir->setMailType(c.type);
    dir->beginNewMessage();
    if (c.destFirst) {
      dir->setDest(c.dest);
      dir->setOrig(c.orig);
    } else {
      dir->setOrig(c.orig);
      dir->setDest(c.dest);
    }
    dir->writeLine("Body");
    int32_t number = 0;
    ASSERT_EQ(dir->saveNewMessage().code(), 0) << c.name;
    number = dir->getMsgNumber();
    std::string bytes = scratch.read(std::to_string(number) + ".msg");
    EXPECT_EQ(bytes.substr(190), std::string(c.lines) + "Body\r" + '\0') << c.name;
    // Net and node go into the header in every case, also where no address line is written.
    EXPECT_EQ(wordAt(bytes, 172), c.orig.net) << c.name;
    EXPECT_EQ(wordAt(bytes, 168), c.orig.node) << c.name;
    EXPECT_EQ(wordAt(bytes, 174), c.dest.net) << c.name;
    EXPECT_EQ(wordAt(bytes, 166), c.dest.node) << c.name;
  }
}

// The text stands in mid-line when the address arrives. A control line is known by the \x01 that
// starts it, so a carriage return must end "partial" first. Only FMPT is expected, as no
// destination was set and INTL needs both addresses.
TEST_F(FidoMsgDirTest, AddressLineAfterTextStartsOnAFreshLine) {
  auto dir = openDir();
  dir->setMailType(MailType::kNet);
  dir->beginNewMessage();
  dir->writeText("partial");
  dir->setOrig(NetAddress{2, 280, 5, 1});
  ASSERT_EQ(dir->saveNewMessage().code(), 0);
  EXPECT_EQ(scratch.read("2.msg").substr(190), std::string("partial\r\x01"
                                                           "FMPT 1\r") +
                                                   '\0');
}

TEST_F(FidoMsgDirTest, DateAndTimeTextsAndDateWritten) {
  const struct {
    const char* date;
    const char* time;
    const char* text;
    DateTimeParts written;
  } cases[] = {
      {"12-31-95", "23:59", "31 Dec 95  23:59:00", {1995, 12, 31, 23, 59, 0}},
      {"06-15-05", "08:30", "15 Jun 05  08:30:00", {2005, 6, 15, 8, 30, 0}},
      {"13-01-95", "00:00", "01 ??? 95  00:00:00", {1995, 13, 1, 0, 0, 0}},
      {"01-02-80", "23:59:30", "02 Jan 80  23:59:30", {1980, 1, 2, 23, 59, 0}},
  };
  for (const auto& c : cases) {
    auto dir = openDir();
    dir->beginNewMessage();
    dir->setDate(c.date);
    dir->setTime(c.time);
    ASSERT_EQ(dir->saveNewMessage().code(), 0);
    std::string bytes = scratch.read(std::to_string(dir->getMsgNumber()) + ".msg");
    EXPECT_EQ(bytes.substr(144, 20), std::string(c.text) + '\0') << c.date;
    EXPECT_EQ(longAt(bytes, 176), packDosTime(c.written)) << c.date;
  }
}

TEST_F(FidoMsgDirTest, AttributeSettersOwnTheirBitOnly) {
  using Setter = void (FidoMsgDir::*)(bool);
  using Getter = bool (FidoMsgDir::*)();
  const struct {
    const char* name;
    Setter set;
    Getter get;
    uint16_t bit;
  } cases[] = {
      {"private", &FidoMsgDir::setPrivate, &FidoMsgDir::isPrivate, 0x0001},
      {"crash", &FidoMsgDir::setCrash, &FidoMsgDir::isCrash, 0x0002},
      {"received", &FidoMsgDir::setReceived, &FidoMsgDir::isReceived, 0x0004},
      {"sent", &FidoMsgDir::setSent, &FidoMsgDir::isSent, 0x0008},
      {"file attach", &FidoMsgDir::setFileAttach, &FidoMsgDir::isFileAttach, 0x0010},
      {"kill sent", &FidoMsgDir::setKillSent, &FidoMsgDir::isKillSent, 0x0080},
      {"local", &FidoMsgDir::setLocal, &FidoMsgDir::isLocal, 0x0100},
      {"file request", &FidoMsgDir::setFileRequest, &FidoMsgDir::isFileRequest, 0x0800},
      {"receipt request", &FidoMsgDir::setReceiptRequest, &FidoMsgDir::isReceiptRequest, 0x1000},
      {"return receipt", &FidoMsgDir::setReturnReceipt, &FidoMsgDir::isReturnReceipt, 0x2000},
      {"audit request", &FidoMsgDir::setAuditRequest, &FidoMsgDir::isAuditRequest, 0x4000},
  };
  auto dir = openDir();
  dir->beginNewMessage();
  // The attribute word as it should stand after each step. Since bits pile up, a setter that
  // disturbs a neighbour shows at once: 0x0001, 0x0003, 0x0007 and so on up to 0x799F, and then
  // back down to 0 in the second loop.
  uint16_t all = 0;
  for (const auto& c : cases) {
    (dir.get()->*c.set)(true);
    all |= c.bit;
    EXPECT_TRUE((dir.get()->*c.get)()) << c.name;
    // Read from the header of the open composition, at the same offset as in the file; nothing is
    // saved in this test.
    EXPECT_EQ(dir->readWordAt(186), all) << c.name;
  }
  for (const auto& c : cases) {
    (dir.get()->*c.set)(false);
    // ~ works on an int and gives a negative number, so the result is cut back to 16 bits before
    // it is used as a mask.
    all &= static_cast<uint16_t>(~c.bit);
    EXPECT_FALSE((dir.get()->*c.get)()) << c.name;
    EXPECT_EQ(dir->readWordAt(186), all) << c.name;
  }
}

TEST_F(FidoMsgDirTest, NextNumberFollowsTheHighestCountedName) {
  // The next number is one past the highest, and gaps are not filled: 1, 2 and 7 give 8. A name
  // counts only if it is a number in range with the extension msg in any case. So README, 0,
  // 40000, 12.TXT, a bare 3 and 4.msg.bak leave the directory as good as empty, and the save gets
  // 2.
  const struct {
    std::vector<const char*> files;
    int32_t next;
  } cases[] = {
      {{}, 2},  // 1 stays free for a tosser's high-water mark
      {{"1.MSG"}, 2},
      {{"1.MSG", "2.MSG", "7.MSG"}, 8},
      {{"README.MSG", "0.MSG", "40000.MSG", "12.TXT", "3", "4.msg.bak"}, 2},
      {{"5.msg"}, 6},
      {{"3.Msg", "4.MSG", "9.mSg"}, 10},
      {{"31999.MSG"}, 32000},
  };
  for (const auto& c : cases) {
    ScratchDir area;
    // One byte is far less than a header, which shows that numbers come from the names alone.
    for (const char* name : c.files) area.write(name, "x");
    auto dir = openDir(&area);
    dir->beginNewMessage();
    dir->writeLine("new");
    ASSERT_EQ(dir->saveNewMessage().code(), 0);
    EXPECT_EQ(dir->getMsgNumber(), c.next) << c.files.size();
    dir.reset();
    std::string name = std::to_string(c.next) + ".msg";
    EXPECT_EQ(area.read(name).substr(190), std::string("new\r") + '\0') << name;
    EXPECT_EQ(listing(area).size(), c.files.size() + 1) << name;  // no work file left
    // A save may add its own file but must not touch any other, counted or not.
    for (const char* other : c.files) EXPECT_EQ(area.read(other), "x") << other;
  }
}

// On a host that tells case apart, 8.MSG and 8.msg can stand side by side, yet to DOS they are one
// name. The save must therefore pass over number 8 in whatever case it is taken, and not just
// avoid the exact name it would write.
TEST_F(FidoMsgDirTest, NumbersTakenSinceTheScanAreSkippedInAnyCase) {
  for (const char* taken : {"8.MSG", "8.Msg", "8.msg"}) {
    ScratchDir area;
    area.write("7.MSG", "seven");
    auto dir = openDir(&area);
    dir->beginNewMessage();
    dir->writeLine("mine");
    area.write(taken, "theirs");  // another program, after the scan
    ASSERT_EQ(dir->saveNewMessage().code(), 0) << taken;
    EXPECT_EQ(dir->getMsgNumber(), 9) << taken;
    dir.reset();
    EXPECT_EQ(listing(area), (std::vector<std::string>{"7.MSG", taken, "9.msg"})) << taken;
    EXPECT_EQ(area.read(taken), "theirs");
  }
}

// Another program writes the message file `name` just before a publish.
class RacingFiles : public testing::FilesWrapper {
 public:
  // Keeps a reference to `dir`, so the scratch directory must outlive this object.
  RacingFiles(Files& target, const ScratchDir& dir) : FilesWrapper(target), dir_(dir) {}
  // The name to write before a publish as `to`; empty for none.
  std::function<std::string(std::string_view to)> nextName;
  int publishes = 0;

  Status publish(FileHandle handle, std::string_view to) override {
    // Counted before nextName runs, so within it `publishes` is 1 at the first try.
    ++publishes;
    // Calling an empty std::function throws, so a test that sets no nextName gets no rival.
    std::string name = nextName ? nextName(to) : std::string();
    // The rival's file is written straight to the directory and not through the wrapped Files, so
    // it appears in no journal and meets no injected fault.
    if (!name.empty()) dir_.write(name, "theirs");
    return FilesWrapper::publish(handle, to);
  }

 private:
  const ScratchDir& dir_;
};

TEST_F(FidoMsgDirTest, NumberTakenAtTheLastMomentGivesTheNextAndLosesNothing) {
  ScratchDir area;
  RacingFiles racing(test.files, area);
  // Only the first publish meets a rival for number 2, in capitals.
  racing.nextName = [&](std::string_view) {
    // Number 2 is lost to the rival and the second try, with 3, goes through. The listing below
    // must show no 2.msg beside 2.MSG, as that would be two messages under one DOS name.
    return racing.publishes == 1 ? std::string("2.MSG") : std::string();
  };
  Platform platform{racing, test.system, test.screen, test.keyboard};
  auto dir = openDir(platform, &area);
  dir->beginNewMessage();
  dir->writeLine("mine");
  ASSERT_EQ(dir->saveNewMessage().code(), 0);
  EXPECT_EQ(dir->getMsgNumber(), 3);
  dir.reset();
  EXPECT_EQ(listing(area), (std::vector<std::string>{"2.MSG", "3.msg"}));
  EXPECT_EQ(area.read("2.MSG"), "theirs");
  EXPECT_EQ(area.read("3.msg").substr(190), std::string("mine\r") + '\0');
}

// A name can be taken by what is no message at all: the save moves on
// instead of failing on every later call.
TEST_F(FidoMsgDirTest, NameTakenByAnythingMovesTheSaveToTheNextNumber) {
  struct Case {
    const char* what;
    void (*take)(const ScratchDir& area);
  };
  // A dangling link looks absent to a check that follows links, and a directory or a FIFO is no
  // regular file. All of them still occupy the name. The ASSERTs return only from their lambda, so
  // the round goes on after a failed setup.
  const Case cases[] = {
      {"dangling link",
       [](const ScratchDir& a) { ASSERT_EQ(symlink("gone.msg", a.file("2.msg").c_str()), 0); }},
      {"directory", [](const ScratchDir& a) { a.makeDirectory("2.msg"); }},
      {"link to a directory",
       [](const ScratchDir& a) {
         a.makeDirectory("sub");
         ASSERT_EQ(symlink("sub", a.file("2.MSG").c_str()), 0);
       }},
      // Never opened: a FIFO would hold the open.
      {"FIFO", [](const ScratchDir& a) { ASSERT_EQ(mkfifo(a.file("2.msg").c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir area;
    c.take(area);
    auto dir = openDir(&area);
    // Saved twice because the obstacle stays in place: the first message moves past 2 to 3, and
    // the second must find 4 without getting stuck on 2 again.
    for (int32_t expected : {3, 4}) {
      dir->beginNewMessage();
      dir->writeLine("mine");
      ASSERT_EQ(dir->saveNewMessage().code(), 0);
      EXPECT_EQ(dir->getMsgNumber(), expected);
    }
  }
}

TEST_F(FidoMsgDirTest, EndlessCollisionsGiveUpAfterBoundedTriesAndKeepEveryFile) {
  ScratchDir area;
  RacingFiles racing(test.files, area);
  // Before every publish another program takes exactly the number tried.
  racing.nextName = [&](std::string_view to) {
    // Cuts the path down to the file name. When there is no separator, find_last_of returns npos,
    // and npos + 1 is 0, so the whole string is kept.
    std::string name(to.substr(to.find_last_of("/\\") + 1));
    // toupper is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  };
  Platform platform{racing, test.system, test.screen, test.keyboard};
  auto dir = openDir(platform, &area);
  dir->beginNewMessage();
  dir->writeLine("mine");
  EXPECT_NE(dir->saveNewMessage().code(), 0);
  // Each try makes one publish and so one rival file, which is why the directory ends with
  // kSaveTries files. One more would be a work file or a message of ours.
  EXPECT_EQ(racing.publishes, FidoMsgDir::kSaveTries);
  dir.reset();
  std::vector<std::string> names = listing(area);
  EXPECT_EQ(names.size(), static_cast<size_t>(FidoMsgDir::kSaveTries));  // theirs only
  for (const std::string& name : names) EXPECT_EQ(area.read(name), "theirs") << name;
}

TEST_F(FidoMsgDirTest, NumberAboveTheCountedRangeEndsInAFailedSave) {
  // The highest counted number is 31999, so the save aims at 32000, which is free in the test of
  // next numbers but taken here. The save must fail and not overwrite that file or start again at
  // a low number.
  scratch.write("31999.MSG", "a");
  scratch.write("32000.MSG", "b");
  auto dir = openDir();
  dir->beginNewMessage();
  dir->writeLine("mine");
  EXPECT_NE(dir->saveNewMessage().code(), 0);
  dir.reset();
  EXPECT_EQ(listing(scratch), (std::vector<std::string>{"31999.MSG", "32000.MSG"}));
  EXPECT_EQ(scratch.read("32000.MSG"), "b");
}

// Until it is saved, a message is nowhere on disk; a save that fails at any
// step of making, writing, committing or naming its work file leaves nothing
// either, whether the file system has unnamed files or not.
TEST_F(FidoMsgDirTest, UnsavedOrFailedMessageLeavesNothingBehind) {
  {
    auto dir = openDir();
    dir->beginNewMessage();
    dir->writeLine("draft");
    EXPECT_TRUE(listing(scratch).empty());
  }
  EXPECT_TRUE(listing(scratch).empty());

  struct Case {
    FileOp op;
    uint16_t code;
  };
  for (bool unnamed : {true, false}) {
    // With unnamed work files an unfinished one has no directory entry; with named ones the save
    // has to remove it itself. Both ways must end in an empty listing.
    test.realFiles.setUnnamedWorkFiles(unnamed);
    for (Case c :
         {Case{FileOp::kCreateWorkFile, errc::kAccessDenied}, Case{FileOp::kWrite, errc::kDiskFull},
          Case{FileOp::kCommit, errc::kDiskFull}, Case{FileOp::kPublish, errc::kAccessDenied}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + (unnamed ? " unnamed" : " named"));
      auto dir = openDir();
      dir->beginNewMessage();
      dir->writeLine("draft");
      test.files.failAlways(c.op, "", c.code);
      // The caller gets the code of the step that failed, unchanged.
      EXPECT_EQ(dir->saveNewMessage().code(), c.code);
      test.files.clearFaults();
      EXPECT_TRUE(listing(scratch).empty());
      // No beginNewMessage comes before this second save: a failure keeps header and text, and
      // only a successful save ends the composition.
      ASSERT_EQ(dir->saveNewMessage().code(), 0) << "the composition is kept for another try";
      const std::string name = std::to_string(dir->getMsgNumber()) + ".msg";
      EXPECT_EQ(listing(scratch), std::vector<std::string>{name});
      EXPECT_EQ(scratch.read(name).substr(190), std::string("draft\r") + '\0');
      // The next round expects an empty directory after its failed save.
      std::filesystem::remove(scratch.file(name));
    }
  }
}

// A save lists the directory once, at open, also when a number turns out
// to be taken in another case, and makes its one file durable once.
// The directory is read for its numbers once, at the save, while the disk
// takes the message: after the message is written and its commit started,
// and before the commit is waited for. A number taken at the last moment
// costs no second listing.
TEST_F(FidoMsgDirTest, OneSaveListsTheDirectoryOnceWhileItsCommitRuns) {
  // With 1 to 40 present the save first tries 41. The rival takes it as 41.mSg during the first
  // publish, so the message ends up as 42.
  for (int n = 1; n <= 40; ++n) scratch.write(std::to_string(n) + ".MSG", "x");
  RacingFiles racing(test.files, scratch);
  racing.nextName = [&](std::string_view) {
    return racing.publishes == 1 ? std::string("41.mSg") : std::string();
  };
  Platform platform{racing, test.system, test.screen, test.keyboard};
  auto dir = openDir(platform);
  composeReport(*dir, NetAddress{2, 280, 5, 1}, NetAddress{2, 280, 7, 0});
  // Now number 7 has two names. The save must leave both alone and, as the empty note below shows,
  // report nothing mended.
  scratch.write("7.msg", "x");  // another program, after the open
  // Recording starts after the open, so the journal holds the calls of the save alone.
  test.files.recordCalls(true);
  ASSERT_EQ(dir->saveNewMessage().code(), 0);
  EXPECT_EQ(dir->getMsgNumber(), 42);
  std::vector<FileOp> order;
  for (const testing::FileCall& call : test.files.journal()) {
    // Keeps writes, commits and listings of the whole directory; a search for any other pattern is
    // not counted as a listing. One write in the result means that header and text go out in a
    // single call.
    if (call.op == FileOp::kWrite || call.op == FileOp::kCommit ||
        (call.op == FileOp::kFindFirst && call.name == "*.*")) {
      order.push_back(call.op);
    }
  }
  EXPECT_EQ(order, (std::vector<FileOp>{FileOp::kWrite, FileOp::kFindFirst, FileOp::kCommit}));
  EXPECT_EQ(dir->mendNote(), "");
  EXPECT_EQ(scratch.read("41.mSg"), "theirs");
  EXPECT_EQ(scratch.read("7.msg"), "x");
}

// Sets the modification time of `path` to a local date and time.
void setLocalTime(const std::string& path, int year, int month, int day, int hour, int minute) {
  // tm counts years from 1900 and months from 0, so January 2024 is 124 and 0. An isdst of -1 lets
  // mktime work out daylight saving; a fixed value could shift the file's age by an hour, which is
  // the very limit under test.
  struct tm parts = {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_isdst = -1;
  const struct timespec times[2] = {{mktime(&parts), 0}, {mktime(&parts), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Where work files need names, a killed save leaves one behind; a later
// save removes those that are over an hour old and no other file.
TEST_F(FidoMsgDirTest, WorkFilesOfKilledSavesGoOnceTheyAreAnHourOld) {
  // The test clock stands at 12:00 on 1 January 2024.
  const struct {
    const char* name;
    int hour, minute;
    bool kept;
  } files[] = {
      {"kelto-aaaaaaaa.tmp", 10, 30, false},
      {"KELTO-BBBBBBBB.TMP", 10, 59, false},
      {"kelto-cccccccc.tmp", 11, 30, true},  // perhaps still being written
      {"kelto-dd.tmp", 9, 0, true},          // not of the form
      {"abcdefgh", 9, 0, true},              // nobody's in particular
  };
  for (const auto& f : files) {
    scratch.write(f.name, "left");
    // Set after the write, which would otherwise stamp the file with the present time.
    setLocalTime(scratch.file(f.name), 2024, 1, 1, f.hour, f.minute);
  }
  auto dir = openDir();
  dir->beginNewMessage();
  ASSERT_EQ(dir->saveNewMessage().code(), 0);
  EXPECT_EQ(dir->mendNote(),
            "Mended msg base: removed 2 unfinished work files of interrupted saves");
  for (const auto& f : files) EXPECT_EQ(scratch.exists(f.name), f.kept) << f.name;
  dir->beginNewMessage();
  ASSERT_EQ(dir->saveNewMessage().code(), 0);
  // The note tells of the latest save only; this one found nothing to remove.
  EXPECT_EQ(dir->mendNote(), "");
}

TEST_F(FidoMsgDirTest, SaveWithoutACompositionStoresNothing) {
  {
    auto dir = openDir();
    EXPECT_EQ(dir->saveNewMessage().code(), errc::kFileNotOpen);  // no beginNewMessage at all
  }
  // A saved message is not saved twice.
  auto dir = openDir();
  dir->beginNewMessage();
  ASSERT_EQ(dir->saveNewMessage().code(), 0);
  EXPECT_EQ(dir->saveNewMessage().code(), errc::kFileNotOpen);
  EXPECT_EQ(listing(scratch), std::vector<std::string>{"2.msg"});
  // Nor one that reading has ended.
  dir->beginNewMessage();
  dir->writeLine("dropped");
  dir->seekFirst(1);
  // Reading a message's header ends the composition, so the line "dropped" is lost and the save
  // has nothing to store.
  dir->readHeader();
  EXPECT_EQ(dir->saveNewMessage().code(), errc::kFileNotOpen);
  EXPECT_EQ(listing(scratch), std::vector<std::string>{"2.msg"});
}

TEST_F(FidoMsgDirTest, CompositionBeyondItsLimitIsNotStoredCut) {
  auto dir = openDir();
  dir->beginNewMessage();
  const std::string line(250, 'x');
  // Each pass adds 250 letters and a carriage return, so the loop stops soon after the limit is
  // passed. The save then refuses the whole message; storing as much as fits would lose its end
  // unnoticed.
  while (dir->getTextPosition() <= static_cast<int32_t>(FidoMsgDir::kMaxMessageSize))
    dir->writeLine(line);
  EXPECT_GT(dir->composedBytes(), dir->maxReportBytes());
  EXPECT_EQ(dir->saveNewMessage().code(), kReportTooLong);
  EXPECT_TRUE(listing(scratch).empty());
}

TEST_F(FidoMsgDirTest, OpenAndCreateBaseOfTheDirectory) {
  FidoMsgDir dir(test.platform);
  // Neither `net` nor `mail` exists yet. Opening must report that and create nothing, while
  // createBase makes both levels and takes the backslash as a separator on the host as well.
  dir.setAreaPath(scratch.file("net\\mail"));
  EXPECT_FALSE(dir.baseExists());
  EXPECT_EQ(dir.open().code(), FidoMsgDir::kNoDirectory);
  EXPECT_EQ(dir.createBase(100, 100).code(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(scratch.file("net/mail")));
  EXPECT_EQ(dir.open().code(), 0);
  EXPECT_EQ(dir.close().code(), 0);

  FidoMsgDir blocked(test.platform);
  // A plain file cannot hold a subdirectory, so createBase has to fail here.
  scratch.write("file", "x");
  blocked.setAreaPath(scratch.file("file\\sub"));
  EXPECT_EQ(blocked.createBase(0, 0).code(), FidoMsgDir::kCreateFailed);
}

TEST_F(FidoMsgDirTest, FactoryOpensTheDirectoryForLetterF) {
  test.system.setEnv("KELTO_DRIVE_N", scratch.path());
  scratch.makeDirectory("netmail");
  // The first letter picks the kind of base, in either case, and the rest is the path. Drive N is
  // mapped by the environment variable above, and NETMAIL must find the lower-case directory on
  // disk. The second round meets the first one's 2.msg, so its own message becomes 3.msg.
  for (const char* id : {"FN:\\NETMAIL", "fN:\\netmail\\"}) {
    std::unique_ptr<MessageBase> base;
    ASSERT_TRUE(openMessageBase(test.platform, base, id)) << id;
    ASSERT_NE(dynamic_cast<FidoMsgDir*>(base.get()), nullptr) << id;
    base->beginNewMessage();
    base->writeLine(id);
    EXPECT_EQ(base->saveNewMessage().code(), 0) << id;
    EXPECT_TRUE(closeMessageBase(base)) << id;
    EXPECT_EQ(base, nullptr);
  }
  EXPECT_EQ(listing(scratch, "netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
  std::unique_ptr<MessageBase> missing;
  EXPECT_FALSE(openMessageBase(test.platform, missing, "FN:\\MISSING"));
  EXPECT_EQ(missing, nullptr);
}

// A host path is often longer than a DOS one; cut, it would name another
// directory.
TEST_F(FidoMsgDirTest, AreaPathIsKeptWholeAndEndsInASeparator) {
  FidoMsgDir dir(test.platform);
  dir.setAreaPath("C:\\NETMAIL");
  EXPECT_EQ(dir.directory(), "C:\\NETMAIL\\");
  dir.setAreaPath("C:\\NETMAIL\\");
  EXPECT_EQ(dir.directory(), "C:\\NETMAIL\\");
  // An empty path stays empty, because a separator alone would name the root directory.
  dir.setAreaPath("");
  EXPECT_EQ(dir.directory(), "");
  // The limit applies to the path as given; the separator is added on top of it.
  dir.setAreaPath(std::string(kMaxAreaPathLength, 'a'));
  EXPECT_EQ(dir.directory(), std::string(kMaxAreaPathLength, 'a') + "\\");
}

TEST_F(FidoMsgDirTest, ComposedMessageReadsBack) {
  // Through a DOS drive path, with the directory in another case on disk.
  scratch.makeDirectory("netmail");
  test.system.setEnv("KELTO_DRIVE_N", scratch.path());
  FidoMsgDir writer(test.platform);
  writer.setAreaPath("N:\\NETMAIL");
  ASSERT_EQ(writer.open().code(), 0);
  composeReport(writer, NetAddress{2, 280, 5, 1}, NetAddress{3, 100, 7, 4});
  writer.setCost(12);
  // The reply field holds 16 bits, so the upper part is dropped and 0x2345 is read back below.
  writer.setReplyTo(0x12345);
  writer.setFirstReply(9);
  ASSERT_EQ(writer.saveNewMessage().code(), 0);
  ASSERT_EQ(listing(scratch, "netmail"), std::vector<std::string>{"2.msg"});

  FidoMsgDir reader(test.platform);
  reader.setAreaPath("N:\\NETMAIL");
  ASSERT_EQ(reader.open().code(), 0);
  EXPECT_EQ(reader.countMessages(), 1);
  // The highest number and the count differ, since the only message has number 2.
  EXPECT_EQ(reader.getHighMsgNumber(), 2);
  reader.seekFirst(1);
  ASSERT_TRUE(reader.seekFound());
  reader.readHeader();
  EXPECT_EQ(reader.lastError(), 0);
  EXPECT_EQ(reader.getFrom(), "Kelto");
  EXPECT_EQ(reader.getTo(), "Sysop");
  EXPECT_EQ(reader.getSubject(), "VIP Caller");
  EXPECT_EQ(reader.getDate(), "12-31-95");
  EXPECT_EQ(reader.getTime(), "23:59");
  EXPECT_EQ(reader.getCost(), 12);
  EXPECT_EQ(reader.getReplyTo(), 0x2345);
  EXPECT_EQ(reader.getFirstReply(), 9);
  NetAddress orig, dest;
  reader.getOrig(orig);
  reader.getDest(dest);
  // The header has just net and node. Zones come back from the INTL line and points from FMPT and
  // TOPT, so this covers both writing and parsing them.
  EXPECT_EQ(orig, (NetAddress{2, 280, 5, 1}));
  EXPECT_EQ(dest, (NetAddress{3, 100, 7, 4}));
  EXPECT_TRUE(reader.isPrivate());
  EXPECT_TRUE(reader.isLocal());
  EXPECT_TRUE(reader.isKillSent());
  EXPECT_FALSE(reader.isCrash());
  EXPECT_FALSE(reader.isDeleted());
  EXPECT_TRUE(reader.isEchoed());

  reader.loadText();
  std::vector<std::string> lines;
  while (!reader.endOfText()) lines.push_back(reader.readLine(79).str());
  // readLine returns control lines too. The last entry is empty because the text ends in a
  // carriage return, which leaves one more, empty line before the end.
  EXPECT_EQ(lines, (std::vector<std::string>{"\x01"
                                             "FMPT 1",
                                             "\x01TOPT 4", "\x01INTL 3:100/7 2:280/5", "Line one",
                                             "", "\x01PID: Kelto 1.03", ""}));
  // loadText goes back to the start of the text. readTextLine passes over the control lines at the
  // top, so its first line is the body's.
  reader.loadText();
  EXPECT_EQ(reader.readTextLine(79), "Line one");
}

// A message as another program writes it: capital name, SEAdog date, line
// feeds after the carriage returns, a soft CR, kludges in lower case.
std::string foreignMessage() {
  std::string header(190, '\0');
  header.replace(0, 10, "John Smith");
  header.replace(36, 5, "SYSOP");
  header.replace(72, 13, "Hello there!!");
  // The weekday comes first and there are no seconds, unlike the 19-character form that a save
  // writes.
  header.replace(144, 19, "Mon 31 Dec 90 17:45");
  // Words are stored low byte first: 2C 01 is 0x012C, 300. In the same way F4 01 below is 500 and
  // 18 01 is 280.
  header[166] = 0x2C;
  header[167] = 0x01;  // destination node 300
  header[168] = 0x0A;  // origin node 10
  header[172] = 0xF4;
  header[173] = 0x01;  // origin net 500
  header[174] = 0x18;
  header[175] = 0x01;  // destination net 280
  header[186] = 0x04;
  header[187] = 0x01;  // received, local
  std::string text =
      "\x01INTL 2:280/300 1:500/10\r\n"
      "\x01"
      "fmpt 2\r\n"
      "The quick brown fox jumps over the lazy dog\r\n"
      "soft\x8D"
      "break\r"
      "end";
  // The text ends at the first zero byte, so the junk behind it must never show up in a line.
  return header + text + '\0' + "junk after the end";
}

TEST_F(FidoMsgDirTest, MessageOfAnotherProgramReads) {
  scratch.write("12.MSG", foreignMessage());
  scratch.write("3.MSG", std::string(190, '\0') + "x\r" + '\0');
  auto dir = openDir();
  dir->setDefaultZone(4);
  EXPECT_EQ(dir->countMessages(), 2);
  EXPECT_EQ(dir->getHighMsgNumber(), 12);

  // seekFirst takes the first number at or above the one given, here 12, as there is no message 4.
  dir->seekFirst(4);
  ASSERT_EQ(dir->getMsgNumber(), 12);
  dir->readHeader();
  ASSERT_EQ(dir->lastError(), 0);
  EXPECT_EQ(dir->getFrom(), "John Smith");
  EXPECT_EQ(dir->getTo(), "SYSOP");
  EXPECT_EQ(dir->getSubject(), "Hello there!!");
  EXPECT_EQ(dir->getDate(), "12-31-90");
  EXPECT_EQ(dir->getTime(), "17:45");
  NetAddress orig, dest;
  dir->getOrig(orig);
  dir->getDest(dest);
  // Net 500 and node 10 come from the header, zone 1 from the second address of INTL and point 2
  // from the lower-case fmpt line. The default zone 4 is not used where INTL names the zones.
  EXPECT_EQ(orig, (NetAddress{1, 500, 10, 2}));
  EXPECT_EQ(dest, (NetAddress{2, 280, 300, 0}));
  EXPECT_TRUE(dir->isReceived());
  EXPECT_TRUE(dir->isLocal());
  EXPECT_FALSE(dir->isPrivate());

  dir->loadText();
  // Line feeds vanish, and so does the soft return 0x8D, which joins "soft" and "break" into one
  // line. "The quick brown fox jumps over" is exactly 30 characters, so the break falls on the
  // blank after it. The last line ends at the zero byte without a carriage return.
  const struct {
    const char* line;
    bool wrapped;
  } expected[] = {
      {"\x01INTL 2:280/300 1:500/10", false},
      {"\x01"
       "fmpt 2",
       false},
      {"The quick brown fox jumps over", true},  // the blank past 30 is dropped
      {"the lazy dog", false},
      {"softbreak", false},
      {"end", false},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(dir->readLine(30), e.line);
    EXPECT_EQ(dir->lastLineWrapped(), e.wrapped) << e.line;
  }
  EXPECT_TRUE(dir->endOfText());
  EXPECT_EQ(dir->readLine(30), "");

  // Without an INTL line the zones are the default zone; a date that cannot
  // be read gives the fixed fallback.
  dir->seekPrior();
  ASSERT_EQ(dir->getMsgNumber(), 3);
  dir->readHeader();
  dir->getOrig(orig);
  EXPECT_EQ(orig.zone, 4);
  EXPECT_EQ(dir->getDate(), "09-06-89");
  EXPECT_EQ(dir->getTime(), "19:76");
  dir->seekPrior();
  EXPECT_FALSE(dir->seekFound());
  EXPECT_EQ(dir->getHighActiveNumber(), 12);
}

// Another program deletes the message `name` just before each open of it,
// after the scan has counted it.
class VanishingFiles : public testing::FilesWrapper {
 public:
  VanishingFiles(Files& target, const ScratchDir& dir, std::string name)
      : FilesWrapper(target), dir_(dir), name_(std::move(name)) {}
  Result<FileHandle> open(std::string_view path, uint8_t mode) override {
    // Runs at every open, whatever its path. Removing a file that is already gone is no error, so
    // later opens pass through as usual.
    std::filesystem::remove(dir_.file(name_));
    return FilesWrapper::open(path, mode);
  }

 private:
  const ScratchDir& dir_;
  std::string name_;
};

TEST_F(FidoMsgDirTest, MessageDeletedWhileOpeningIsNotBroughtBack) {
  scratch.write("5.MSG", std::string(190, '\0') + "x\r" + '\0');
  VanishingFiles vanishing(test.files, scratch, "5.MSG");
  Platform platform{vanishing, test.system, test.screen, test.keyboard};
  auto dir = openDir(platform);
  dir->seekFirst(1);
  ASSERT_EQ(dir->getMsgNumber(), 5);
  dir->readHeader();
  EXPECT_EQ(dir->lastError(), FidoMsgDir::kNoSuchMessage);
  EXPECT_FALSE(dir->messageOpen());
  dir.reset();
  // An open that creates missing files would leave an empty 5.MSG here and so bring the deleted
  // message back.
  EXPECT_TRUE(listing(scratch).empty());
}

TEST_F(FidoMsgDirTest, LongLinesWrapAtTheLastBlankOrAreCut) {
  scratch.write("1.MSG", std::string(190, '\0') + "abcdefghij\rab cd efgh\r" + '\0');
  auto dir = openDir();
  dir->seekFirst(1);
  dir->readHeader();
  // At width 4 "abcdefghij" has no blank and is cut into abcd, efgh and ij. In "ab cd efgh" the
  // first four characters are "ab c", so the line breaks at the blank and gives "ab"; then "cd e"
  // gives "cd". "efgh" fits exactly and ends at the carriage return, so it does not count as
  // wrapped.
  const struct {
    const char* line;
    bool wrapped;
  } expected[] = {
      {"abcd", true}, {"efgh", true}, {"ij", false},  // no blank: cut hard
      {"ab", true},   {"cd", true},   {"efgh", false},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(dir->readLine(4), e.line);
    EXPECT_EQ(dir->lastLineWrapped(), e.wrapped) << e.line;
  }
}

TEST_F(FidoMsgDirTest, MissingMessageAndWalkingTheArea) {
  auto dir = openDir();
  EXPECT_EQ(dir->getHighActiveNumber(), 0);
  // A location may name a number that does not exist. Nothing fails until readHeader, which then
  // leaves an error, empty fields and a message that counts as deleted.
  dir->setMsgLocation(5);
  dir->readHeader();
  EXPECT_EQ(dir->lastError(), FidoMsgDir::kNoSuchMessage);
  EXPECT_TRUE(dir->isDeleted());
  EXPECT_EQ(dir->getFrom(), "");

  for (const char* name : {"2.MSG", "4.msg", "9.MSG"}) scratch.write(name, std::string(191, '\0'));
  // The files were written after the open, so the numbers known so far lack them until this scan.
  // 191 zero bytes are an empty header and the zero that ends an empty text.
  dir->scanMessageNumbers();
  std::vector<int32_t> walked;
  for (dir->seekFirst(0); dir->seekFound(); dir->seekNext()) walked.push_back(dir->getMsgNumber());
  EXPECT_EQ(walked, (std::vector<int32_t>{2, 4, 9}));
  dir->seekFirst(5);
  EXPECT_EQ(dir->getMsgNumber(), 9);
  dir->seekFirst(10);
  EXPECT_FALSE(dir->seekFound());
  // Locations far outside the numbers walk from the ends of the range.
  dir->seekFirst(INT32_MIN);
  EXPECT_EQ(dir->getMsgNumber(), 2);
  dir->setMsgLocation(INT32_MAX);
  dir->seekPrior();
  EXPECT_EQ(dir->getMsgNumber(), 9);
  // Adding one to INT32_MAX would overflow, so the walk has to limit the location before it steps.
  // The same goes for seekPrior from INT32_MIN below.
  dir->setMsgLocation(INT32_MAX);
  dir->seekNext();
  EXPECT_FALSE(dir->seekFound());
  dir->setMsgLocation(INT32_MIN);
  dir->seekPrior();
  EXPECT_FALSE(dir->seekFound());

  dir->seekFirst(4);
  dir->readHeader();
  EXPECT_TRUE(dir->messageOpen());
  dir->deleteMessage();
  EXPECT_FALSE(scratch.exists("4.msg"));
  EXPECT_TRUE(dir->isDeleted());
  EXPECT_EQ(dir->countMessages(), 2);
  // The deleted number 4 leaves the walk at once, without a new scan, so the search from 3 goes on
  // to 9.
  dir->seekFirst(3);
  EXPECT_EQ(dir->getMsgNumber(), 9);
}

TEST_F(FidoMsgDirTest, WalksFindEveryNumberAcrossEmptyStretches) {
  // Neighbours on both sides of multiples of 8 and of 256, the highest counted number, and long
  // gaps such as 256 to 20000, where a walk that skips whole stretches could miss or repeat a
  // number.
  const std::vector<int32_t> numbers = {1, 7, 8, 15, 16, 255, 256, 20000, 31998, 31999};
  for (int32_t number : numbers) scratch.write(std::to_string(number) + ".MSG", "");
  auto dir = openDir();
  std::vector<int32_t> up, down;
  for (dir->seekFirst(0); dir->seekFound(); dir->seekNext()) up.push_back(dir->getMsgNumber());
  EXPECT_EQ(up, numbers);
  // Starts one past the highest number, so that the first step down lands on 31999.
  dir->setMsgLocation(32000);
  for (dir->seekPrior(); dir->seekFound(); dir->seekPrior()) down.push_back(dir->getMsgNumber());
  EXPECT_EQ(down, std::vector<int32_t>(numbers.rbegin(), numbers.rend()));
  dir->seekFirst(257);
  EXPECT_EQ(dir->getMsgNumber(), 20000);
  EXPECT_EQ(dir->getHighMsgNumber(), 31999);
}

TEST_F(FidoMsgDirTest, AddressedSearchSkipsReceivedAndOthers) {
  auto put = [&](const char* name, const char* to, uint16_t attribute) {
    FidoMsgHeader header;
    header.toName = to;
    header.attribute = attribute;
    scratch.write(name, messageFile(header, std::string("x\r") + '\0'));
  };
  put("1.MSG", "Someone Else", 0);
  put("2.MSG", "SYSOP", kFidoReceived);
  put("3.MSG", "sysop", 0);
  put("4.MSG", "", 0);
  put("5.MSG", "The Boss", 0);
  auto dir = openDir();
  std::vector<int32_t> found;
  for (dir->findAddressedFirst("Sysop", "the boss"); dir->findAddressedFound();
       dir->findAddressedNext())
    found.push_back(dir->getMsgNumber());
  // Message 1 is for someone else and 2 has the right name but is marked received. Message 3
  // matches the first name and 5 the second, both without regard to case.
  EXPECT_EQ(found, (std::vector<int32_t>{3, 5}));
  dir->findAddressedFirst("Nobody", "");
  EXPECT_FALSE(dir->findAddressedFound());
}

TEST_F(FidoMsgDirTest, LastReadPointers) {
  auto dir = openDir();
  EXPECT_EQ(dir->getLastRead(3), 0);
  dir->setLastRead(3, 0x1234);
  // The file is an array of 16-bit words, low byte first, with the user's index as position: user
  // 3 is at offset 6. Users 0 to 2 before it are filled with zeros, which read as nothing read
  // yet.
  EXPECT_EQ(scratch.read("LastRead"), std::string("\0\0\0\0\0\0\x34\x12", 8));
  EXPECT_EQ(dir->getLastRead(3), 0x1234);
  dir->setLastRead(0, 7);
  EXPECT_EQ(dir->getLastRead(0), 7);
  EXPECT_EQ(dir->getLastRead(3), 0x1234);
  // An index past the end of the file or below zero gives 0, the same as a user who has read
  // nothing.
  EXPECT_EQ(dir->getLastRead(10), 0);
  EXPECT_EQ(dir->getLastRead(-1), 0);
}

TEST_F(FidoMsgDirTest, KludgeParsingOwnOperations) {
  auto dir = openDir();
  // INTL names the destination first, so "2:280/7 1:100/5" gives destination zone 2 and origin
  // zone 1; its nets and nodes are not taken over. Case and a leading line feed do not matter. A
  // point that is no number, addresses that cannot be read and a word that merely begins with INTL
  // change nothing.
  const struct {
    const char* line;
    NetAddress orig, dest;
  } cases[] = {
      {"\x01INTL 2:280/7 1:100/5", {1, 0, 0, 0}, {2, 0, 0, 0}},
      {"\n\x01intl 3:1/1 4:1/1", {4, 0, 0, 0}, {3, 0, 0, 0}},
      {"\x01TOPT 12", {0, 0, 0, 0}, {0, 0, 0, 12}},
      {"\x01"
       "FMPT 9",
       {0, 0, 0, 9},
       {0, 0, 0, 0}},
      {"\x01"
       "FMPT x",
       {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"\x01INTL garbage here", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"INTLX 2:1/1 3:1/1", {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    dir->beginNewMessage();  // clears zones and points
    dir->parseKludgeLine(c.line);
    NetAddress orig, dest;
    dir->getOrig(orig);
    dir->getDest(dest);
    EXPECT_EQ(orig, c.orig) << c.line;
    EXPECT_EQ(dest, c.dest) << c.line;
  }
}

}  // namespace
}  // namespace kelto
