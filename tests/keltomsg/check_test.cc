// check over damaged bases: each kind of damage in its own words, and list
// and show reading up to the damage.
#include <utime.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fido_msg.h"
#include "fixtures/file_bytes.h"
#include "fixtures/hudson_base.h"
#include "fixtures/jam_area.h"
#include "keltomsg/keltomsg_harness.h"
#include "msgbase/check_problem.h"
#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_format.h"
#include "msgbase/jam/jam_format.h"
#include "msgbase/message_base.h"
#include "platform/testing/faulty_files.h"

namespace kelto::testing {
namespace {

// The problem lines of a check: its output without the summary line.
std::vector<std::string> problemLines(const KeltomsgRun& run) {
  std::vector<std::string> lines = run.lines();
  // Output without lines gives an empty list, since pop_back on an empty vector is undefined.
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// --- Hudson ---

fixtures::HudsonFiles hudsonBase() {
  // Three messages on board 1, numbered 1 to 3 in headers 0 to 2, each with one text block. The
  // counts, offsets and block numbers in the expected problems below rest on this, so a message
  // added or lengthened here changes them.
  return fixtures::buildHudsonBase({{1, "All", "Ann", "One", "First\r"},
                                    {1, "All", "Bob", "Two", "Second\r"},
                                    {1, "Sam Sysop", "Cy", "Three", "Third\r"}});
}

// Changes header `index` of MSGHDR.BBS.
void editHeader(fixtures::HudsonFiles& files, size_t index,
                const std::function<void(hudson::HudsonHeader&)>& edit) {
  // The header is decoded, changed and encoded back in place, so the file keeps its length and the
  // other headers their bytes. `index` counts from 0 and must name a header that is there, as it
  // is not checked.
  auto* at = reinterpret_cast<uint8_t*>(files.headers.data()) + index * hudson::kHeaderSize;
  hudson::HudsonHeader header = hudson::decodeHeader(at);
  edit(header);
  hudson::encodeHeader(header, at);
}

// One way to damage a base and the lines check must print for it. `damage` changes the bytes in
// memory before they are written; `dir` lets it put further files beside them.
struct HudsonDamage {
  const char* name;
  std::function<void(fixtures::HudsonFiles&, KeltomsgHarness&, const std::string& dir)> damage;
  std::vector<std::string> problems;
};

TEST(CheckHudson, EachDamageIsToldInItsOwnWords) {
  const HudsonDamage cases[] = {
      {"a header cut short",
       [](fixtures::HudsonFiles& files, KeltomsgHarness&, const std::string&) {
         // Three whole headers and the first 100 bytes of a fourth: the rest after the last whole
         // header is what check reports.
         files.headers += files.headers.substr(0, 100);
       },
       {"MSGHDR.BBS: ends in 100 bytes of a header cut short; Kelto's next save cuts them off"}},
      {"a block count beyond MSGTXT.BBS",
       [](fixtures::HudsonFiles& files, KeltomsgHarness&, const std::string&) {
         // The text of header 2 starts at block 2, so nine blocks would reach 2 + 9 - 1 = 10,
         // while the file ends with block 2.
         editHeader(files, 2, [](hudson::HudsonHeader& header) { header.numBlocks = 9; });
       },
       {"header 2 (#3): its text blocks 2 to 10 go past the end of MSGTXT.BBS (3 blocks)"}},
      {"counters that disagree",
       [](fixtures::HudsonFiles& files, KeltomsgHarness&, const std::string&) {
         // Four counters are wrong at once, and each must get its own line. boardCounts[0] belongs
         // to board 1, since boards count from 1. The lowest number is set above the highest, 3
         // against 2, and both are measured against the headers, not against each other.
         hudson::HudsonInfo info =
             hudson::decodeInfo(reinterpret_cast<uint8_t*>(files.info.data()));
         info.totalMsgs = 5;
         info.boardCounts[0] = 4;
         info.highMsg = 2;
         info.lowMsg = 3;
         hudson::encodeInfo(info, reinterpret_cast<uint8_t*>(files.info.data()));
       },
       {"MSGINFO.BBS: counts 5 messages, the headers hold 3",
        "MSGINFO.BBS: counts 4 messages on board 1, the headers hold 3",
        "MSGINFO.BBS: gives 2 as the highest number, but header 2 holds #3",
        "MSGINFO.BBS: gives 3 as the lowest number, but header 0 holds #1"}},
      {"index entries that say something else",
       [](fixtures::HudsonFiles& files, KeltomsgHarness&, const std::string&) {
         // An index entry has three bytes, the number low byte first and then the board, so byte 3
         // is the low byte of entry 1 and turns #2 into #9.
         files.index[3] = 9;                          // entry 1: #9
         // Byte 0 of the entry is the length of the name. "Joe" is as long as "All", so that byte
         // stays right and just the name differs.
         files.toIndex.replace(1, 3, "Joe");          // entry 0: "Joe"
         // Leaves 3 * 3 - 1 = 8 bytes, two whole entries and two bytes over. Header 2 then counts
         // as having no entry, which is why this one cut gives two problem lines.
         files.index.resize(files.index.size() - 1);  // entry 2 cut short
       },
       // The next save rebuilds the index entry of the whole message that
       // lacks it, which MSGINFO.BBS counts.
       {"MSGIDX.BBS: ends in 2 bytes of an entry cut short; Kelto's next save cuts them off",
        "MSGTOIDX.BBS entry 0: holds \"Joe\", but header 0 is to \"All\"",
        "MSGIDX.BBS entry 1: holds #9 on board 1, but header 1 holds #2 on board 1",
        "header 2 (#3): has no MSGIDX.BBS entry, though it and its text are whole; Kelto's next "
        "save rebuilds it from the header"}},
      {"numbers that do not rise, on no board",
       [](fixtures::HudsonFiles& files, KeltomsgHarness&, const std::string&) {
         // Number 2 repeats that of header 1, and equal numbers break the rising order just as
         // falling ones do. Board 0 also takes the message away from board 1, whose count of 3
         // then stands against two headers.
         editHeader(files, 2, [](hudson::HudsonHeader& header) {
           header.msgNum = 2;
           header.board = 0;
         });
         // Entry 2 is changed to match its header, #2 on board 0, so that no index problem joins
         // those of the header. The length is given because a string made from the literal alone
         // would end at its first zero byte.
         files.index.replace(6, 3, std::string("\x02\x00\x00", 3));
       },
       {"header 2 (#2): is on board 0, outside 1 to 200",
        "header 2 (#2): does not follow #2 of header 1: numbers must rise",
        "MSGINFO.BBS: counts 3 messages on board 1, the headers hold 2"}},
      {"export lists naming no header",
       [](fixtures::HudsonFiles&, KeltomsgHarness&, const std::string& dir) {
         // Entries are two bytes, low byte first: entry 0 names header 1, which exists, and entry
         // 1 names header 7, which does not. ASSERT_TRUE works here because the lambda returns
         // void; a failure leaves the lambda, not the test.
         ASSERT_TRUE(
             fixtures::writeFileBytes(dir + "ECHOMAIL.BBS", std::string("\x01\x00\x07\x00", 4)));
         // One whole entry, 2, and a single byte over. The file name is in lower case on purpose
         // of no problem line: check finds it and reports it in upper case.
         ASSERT_TRUE(fixtures::writeFileBytes(dir + "netmail.bbs", std::string("\x02\x00\x01", 3)));
       },
       {"ECHOMAIL.BBS entry 1: points at header 7, but MSGHDR.BBS holds 3 headers",
        "NETMAIL.BBS: ends in 1 byte of an entry cut short"}},
  };
  for (const HudsonDamage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own harness, so that files one case writes, such as the export lists, do
    // not turn up in the next.
    KeltomsgHarness h;
    const std::string dir = h.dir("mb");
    fixtures::HudsonFiles files = hudsonBase();
    c.damage(files, h, dir);
    ASSERT_TRUE(fixtures::writeHudsonFiles(dir, files));
    const KeltomsgRun check = h.run({"check", "H001" + dir});
    EXPECT_EQ(check.code, 1) << check.out << check.err;
    // The whole lists are compared, so a problem too many or a changed order fails as well as a
    // missing one.
    EXPECT_EQ(problemLines(check), c.problems);
    const size_t count = c.problems.size();
    // The summary line names the area and the number of problems, with the singular for one.
    EXPECT_EQ(check.lines().back(), "H001" + dir + ": " + std::to_string(count) +
                                        (count == 1 ? " problem" : " problems"));
  }
}

// Two damages in one base, met by different commands: list reads headers and stumbles over the cut
// one at the end, show reads texts and stumbles over the block count. Both print what they could
// read and end with code 2, where check answers 1 for the problems it finds.
TEST(CheckHudson, ListAndShowReadUpToTheDamage) {
  KeltomsgHarness h;
  const std::string dir = h.dir("mb");
  fixtures::HudsonFiles files = hudsonBase();
  editHeader(files, 1, [](hudson::HudsonHeader& header) { header.numBlocks = 9; });
  files.headers += files.headers.substr(0, 100);
  ASSERT_TRUE(fixtures::writeHudsonFiles(dir, files));
  const std::string area = "H001" + dir;

  const KeltomsgRun list = h.run({"list", area});
  EXPECT_EQ(list.code, 2);
  EXPECT_EQ(list.lines().size(), 4u) << list.out;  // the heading and three messages
  EXPECT_EQ(list.err, "keltomsg: " + area +
                          ": MSGHDR.BBS ends in 100 bytes of a header cut short, after header 2\n");

  const KeltomsgRun shown = h.run({"show", area, "2"});
  EXPECT_EQ(shown.code, 2);
  // Header 1 claims blocks 1 to 9 and the file has 0 to 2, so show prints blocks 1 and 2. The
  // second of these is the text of the third message, hence "Third" in the output.
  EXPECT_NE(shown.out.find("  Second\n  Third\n"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.err,
            "keltomsg: " + area +
                ": header 1 (#2): its text blocks 1 to 9 go past the end of MSGTXT.BBS\n");
}

// --- JAM ---

fixtures::JamAreaFiles jamArea() {
  // Each text is 3 bytes long, so they lie at offsets 0 and 3 of .JDT. The second addressee is
  // longer than "All", which makes the subfields of the second header 42 bytes against 36 in the
  // first.
  return fixtures::buildJamArea({{.text = "Hi\r"}, {.to = "Sam Sysop", .text = "Ho\r"}});
}

// Overwrites four bytes in place and never lengthens the string, so offset + 4 must not pass its
// end.
void put32(std::string& bytes, size_t offset, uint32_t value) {
  putLe32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
}

// Offsets in the two-message area: the second header follows the first,
// whose subfields are "All", "Sysop" and "Test" (36 bytes).
constexpr size_t kSecondHeader = kJamBaseHeaderSize + kJamFixedHeaderSize + 36;

// Unlike HudsonDamage, the damage gets just the area's bytes, as no case needs files beyond those
// writeJamArea writes.
struct JamDamage {
  const char* name;
  std::function<void(fixtures::JamAreaFiles&)> damage;
  std::vector<std::string> problems;
};

TEST(CheckJam, EachDamageIsToldInItsOwnWords) {
  // The first header begins at 1024, the second at 1024 + 76 + 36 = 1136. In the first case the
  // length of the first subfield becomes 200, while 36 - 8 = 28 bytes follow its own head. Taking
  // 10 bytes off the end leaves the second header's fixed part whole, so its message still counts
  // as active; keeping just 20 bytes of that header does not, and the count of active messages
  // then disagrees too.
  const JamDamage cases[] = {
      {"a subfield length past the end of its header",
       [](fixtures::JamAreaFiles& area) { put32(area.jhr, kJamBaseHeaderSize + 76 + 4, 200); },
       {"header at offset 1024 (#1): subfield 3 claims 200 bytes, the header holds 28 more"}},
      {"a header cut short",
       [](fixtures::JamAreaFiles& area) { area.jhr.resize(area.jhr.size() - 10); },
       {"header at offset 1136 (#2): its subfields (42 bytes) run past the end of .JHR"}},
      {"an index entry past the end of .JHR",
       [](fixtures::JamAreaFiles& area) { area.jhr.resize(kSecondHeader + 20); },
       {".JDX entry 1 (#2): points past the end of .JHR (offset 1136, .JHR holds 1156 bytes)",
        ".JHR base header: counts 2 active messages, the index leads to 1"}},
      {"index entries leading to no header",
       [](fixtures::JamAreaFiles& area) {
         // An index entry has eight bytes, the addressee CRC and then the header's offset, so
         // bytes 4 and 12 hold the offsets of entries 0 and 1. Offset 1030 lies behind the base
         // header but inside the first message header, while 16 lies in the base header itself;
         // the two get different words.
         put32(area.jdx, 4, 1030);
         put32(area.jdx, 12, 16);
       },
       {".JDX entry 0 (#1): points at offset 1030, where no JAM header begins",
        ".JDX entry 1 (#2): points into the base header (offset 16)",
        ".JHR base header: counts 2 active messages, the index leads to 0"}},
      {"a name CRC and a number that disagree",
       [](fixtures::JamAreaFiles& area) {
         // Byte 0 is the CRC of entry 0. The CRC expected for "All" is computed below, so that the
         // test holds no copy of it.
         put32(area.jdx, 0, 0x12345678);
         // Offset 48 of a header is its message number. The entry's place says #2, the header now
         // says #7, and check names both.
         put32(area.jhr, kSecondHeader + 48, 7);
       },
       {".JDX entry 0 (#1): holds the addressee CRC 12345678, the name \"All\" gives " +
            std::string(hex32(jamNameCrc("All")).view()),
        ".JDX entry 1 (#2): leads to the header of #7"}},
      {"a text beyond .JDT and a count that disagrees",
       [](fixtures::JamAreaFiles& area) {
         // The texts take 3 + 3 = 6 bytes. Four bytes keep the first text whole and one byte of
         // the second.
         area.jdt.resize(4);
         put32(area.jhr, 12, 5);
       },
       {"header at offset 1136 (#2): its text (3 bytes at offset 3) runs past the end of .JDT (4 "
        "bytes)",
        ".JHR base header: counts 5 active messages, the index leads to 2"}},
  };
  for (const JamDamage& c : cases) {
    SCOPED_TRACE(c.name);
    KeltomsgHarness h;
    const std::string base = h.dir("jam") + "AREA";
    fixtures::JamAreaFiles area = jamArea();
    c.damage(area);
    ASSERT_TRUE(fixtures::writeJamArea(base, area));
    const KeltomsgRun check = h.run({"check", "J" + base});
    EXPECT_EQ(check.code, 1) << check.out << check.err;
    // Just the problem lines are compared here; the wording of the summary is tested with the
    // Hudson cases.
    EXPECT_EQ(problemLines(check), c.problems);
  }
}

// GoldED+ deletes by marking the header deleted, lowering the count and
// setting the entry's addressee CRC to FFFFFFFFh, keeping its offset: a
// sound area, whose deleted message list marks.
TEST(CheckJam, AnAreaAfterAGoldedDeleteIsSound) {
  KeltomsgHarness h;
  const std::string base = h.dir("jam") + "AREA";
  fixtures::JamAreaFiles area = jamArea();
  // Changes the CRC alone; bytes 4 to 7, the offset, still lead to the header.
  put32(area.jdx, 0, 0xFFFFFFFF);
  // Offset 52 is the attribute word. The deleted bit is added to it, so the bits the fixture set
  // there stay.
  put32(area.jhr, kJamBaseHeaderSize + 52,
        getLe32(reinterpret_cast<const uint8_t*>(area.jhr.data()) + kJamBaseHeaderSize + 52) |
            jamattr::kDeleted);
  // Two messages less the deleted one. With 2 left here, check would have a count to complain
  // about.
  put32(area.jhr, 12, 1);
  ASSERT_TRUE(fixtures::writeJamArea(base, area));
  const KeltomsgRun check = h.run({"check", "J" + base});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  const KeltomsgRun list = h.run({"list", "J" + base});
  EXPECT_EQ(list.code, 0) << list.err;
  // The heading and both messages: a deleted message keeps its line in the list.
  ASSERT_EQ(list.lines().size(), 3u) << list.out;
  EXPECT_NE(list.lines()[1].find(" deleted]"), std::string::npos) << list.out;
  EXPECT_EQ(list.lines()[2].find("deleted"), std::string::npos) << list.out;
}

TEST(CheckJam, ListStopsAtAHeaderCutShortAfterTheOnesBefore) {
  KeltomsgHarness h;
  const std::string base = h.dir("jam") + "AREA";
  fixtures::JamAreaFiles area = jamArea();
  // The cut that check reports as an index entry past the end of .JHR. list meets it when it comes
  // to the second message, so the heading and message 1 are already printed.
  area.jhr.resize(kSecondHeader + 20);
  ASSERT_TRUE(fixtures::writeJamArea(base, area));
  const KeltomsgRun list = h.run({"list", "J" + base});
  EXPECT_EQ(list.code, 2);
  EXPECT_EQ(list.lines().size(), 2u) << list.out;
  EXPECT_EQ(list.err, "keltomsg: J" + base +
                          ": .JHR ends inside the header at offset 1136 (20 of 76 bytes)\n");
}

// --- Netmail ---

// Sets the file's time to hour:minute on 1 January 2024 (local time), the
// day of the fake clock.
void setLocalModificationTime(const std::string& path, int hour, int minute) {
  // tm_year counts from 1900, so 124 is 2024, and tm_mon stays 0, which is January. The -1 in
  // tm_isdst lets mktime work out summer time for the local zone.
  std::tm parts{};
  parts.tm_year = 124;
  parts.tm_mday = 1;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_isdst = -1;
  const std::time_t when = std::mktime(&parts);
  struct utimbuf times {
    when, when
  };
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Needs a file system that tells upper from lower case, since 5.MSG and 5.msg must exist side by
// side. Message 1, the younger work file and README are there to show what check passes over in
// silence.
TEST(CheckNetmail, EachDamageIsToldInItsOwnWordsOnLinux) {
  KeltomsgHarness h;
  const std::string dir = h.dir("net");
  ASSERT_TRUE(
      fixtures::writeFidoMessages(dir, {{.number = 1, .text = "Fine\r"},
                                        {.number = 3, .text = "Open\r", .terminated = false},
                                        {.number = 5, .text = "Twice\r"},
                                        {.number = 5, .fileName = "5.msg"}}));
  ASSERT_TRUE(fixtures::writeFileBytes(dir + "4.MSG", std::string(100, 'x')));
  // Work files of saves: one left two hours before the (fake) clock's
  // noon, one of a save that may still be under way on another node.
  ASSERT_TRUE(fixtures::writeFileBytes(dir + "kelto-k3x9q2a7.tmp", "half a message"));
  ASSERT_TRUE(fixtures::writeFileBytes(dir + "kelto-k3x9q2a8.tmp", "a message being made"));
  ASSERT_TRUE(fixtures::writeFileBytes(dir + "README", "not a work file"));
  // Set after the files are written, because writing gives a file the present time. At the fake
  // noon the first is two hours old and is reported, the second is 30 minutes old and is not, so
  // check's limit must lie between the two.
  setLocalModificationTime(dir + "kelto-k3x9q2a7.tmp", 10, 0);
  setLocalModificationTime(dir + "kelto-k3x9q2a8.tmp", 11, 30);

  const KeltomsgRun check = h.run({"check", "F" + dir});
  EXPECT_EQ(check.code, 1) << check.out << check.err;
  EXPECT_EQ(problemLines(check),
            (std::vector<std::string>{
                "3.MSG: has no zero byte at the end of its text",
                "4.MSG: is 100 bytes long, shorter than a message header (190 bytes)",
                "message 5: 5.MSG and 5.msg are one name to DOS",
                "kelto-k3x9q2a7.tmp: is the work file of a save that never ended; Kelto's next "
                "save removes it"}));

  // A list shows the messages before the file cut short, then says what it
  // met there.
  const KeltomsgRun list = h.run({"list", "F" + dir});
  EXPECT_EQ(list.code, 2);
  // The heading and messages 1 and 3. The missing zero byte of message 3 does not stop list;
  // message 4 does, so message 5 is not reached.
  EXPECT_EQ(list.lines().size(), 3u) << list.out;
  EXPECT_EQ(list.err,
            "keltomsg: F" + dir + ": the file of message 4 is shorter than a message header\n");
}

TEST(CheckNetmail, AMessageThatCannotBeOpenedEndsTheListOnLinux) {
  KeltomsgHarness h;
  const std::string dir = h.dir("net");
  ASSERT_TRUE(fixtures::writeFidoMessages(dir, {{.number = 1}, {.number = 3}, {.number = 4}}));
  // The failure stays in force for both runs below. list stops at message 3 and never shows
  // message 4, whereas check notes the file as a problem and goes on.
  h.test.files.failAlways(FileOp::kOpen, "3.MSG", errc::kAccessDenied);
  const KeltomsgRun list = h.run({"list", "F" + dir});
  EXPECT_EQ(list.code, 2);
  EXPECT_EQ(list.lines().size(), 2u) << list.out;
  EXPECT_EQ(list.err, "keltomsg: F" + dir + ": the file of message 3 cannot be opened\n");
  const KeltomsgRun check = h.run({"check", "F" + dir});
  EXPECT_EQ(problemLines(check), std::vector<std::string>{"3.MSG: cannot be opened"});
}

// --- What a killed save left ---

// Each shape that a save of Kelto's, killed between two of its writes,
// leaves is told with what the next save does about it, and that save
// leaves the base sound. Counters that counting the last message would not
// bring in line, or that are full (the save refuses), are problems no save
// mends.
TEST(CheckKilledSave, WhatTheNextSaveMendsIsSaidAndThatSaveLeavesTheBaseSound) {
  // Its counters are laid over a base of three messages, which gives the state of a save that
  // wrote the message but was killed before it updated MSGINFO.BBS.
  const fixtures::HudsonFiles counted = fixtures::buildHudsonBase(
      {{1, "All", "Ann", "One", "First\r"}, {1, "All", "Bob", "Two", "Second\r"}});
  struct Case {
    const char* name;
    std::function<std::string(KeltomsgHarness&)> make;  // gives the area id
    std::vector<std::string> problems;
    uint16_t saved;  // what the next save answers
  };
  // Makes a case's `make` function from its damage. The inner lambda copies `damage`, because the
  // reference is gone when the case runs, and refers to `counted`, which lives as long as the
  // test.
  auto hudson = [&](const std::function<void(fixtures::HudsonFiles&)>& damage) {
    return [&counted, damage](KeltomsgHarness& h) {
      fixtures::HudsonFiles files = hudsonBase();
      // Before `damage`, so that a case can still change these counters, as the one with the full
      // total does.
      files.info = counted.info;  // MSGINFO.BBS counts the first two messages
      damage(files);
      // EXPECT_TRUE and not ASSERT_TRUE, which cannot be used in a lambda that returns a value.
      EXPECT_TRUE(fixtures::writeHudsonFiles(h.dir("mb"), files));
      return "H001" + h.dir("mb");
    };
  };
  auto jam = [](const std::function<void(fixtures::JamAreaFiles&)>& damage) {
    return [damage](KeltomsgHarness& h) {
      fixtures::JamAreaFiles area = jamArea();
      damage(area);
      EXPECT_TRUE(fixtures::writeJamArea(h.dir("jam") + "AREA", area));
      return "J" + h.dir("jam") + "AREA";
    };
  };
  // A lost text brings no word about the counters, as dropping message 3 makes the count of two
  // right again. In the full case bytes 4 and 5 of the info make the total 65535, the most 16 bits
  // hold; the total is then not one behind, so plain disagreements are reported. In the torn .JDX,
  // 13 bytes are one entry of 8 and 5 more.
  const Case cases[] = {
      {"Hudson: the last message not counted yet",
       hudson([](fixtures::HudsonFiles&) {}),
       {"header 2 (#3): is not counted in MSGINFO.BBS; Kelto's next save counts it"},
       0},
      {"Hudson: a header without its index entries",
       hudson([](fixtures::HudsonFiles& files) {
         // Two entries stay in each index, so the third message has its header and text but cannot
         // be found through either.
         files.index.resize(2 * hudson::kIndexEntrySize);
         files.toIndex.resize(2 * hudson::kToIndexEntrySize);
       }),
       {"header 2 (#3): has no MSGIDX.BBS and MSGTOIDX.BBS entries, though it and its text are "
        "whole; Kelto's next save rebuilds them from the header",
        "header 2 (#3): is not counted in MSGINFO.BBS; Kelto's next save counts it"},
       0},
      {"Hudson: a header and its addressee entry without the index entry, torn",
       hudson([](fixtures::HudsonFiles& files) {
         // One byte of the third entry remains. MSGTOIDX.BBS is left whole, so the problem line
         // names just MSGIDX.BBS.
         files.index.resize(2 * hudson::kIndexEntrySize + 1);
       }),
       {"MSGIDX.BBS: ends in 1 byte of an entry cut short; Kelto's next save cuts them off",
        "header 2 (#3): has no MSGIDX.BBS entry, though it and its text are whole; Kelto's next "
        "save rebuilds it from the header",
        "header 2 (#3): is not counted in MSGINFO.BBS; Kelto's next save counts it"},
       0},
      {"Hudson: the last message's text missing",
       hudson([](fixtures::HudsonFiles& files) { files.text.resize(2 * hudson::kTextBlockSize); }),
       {"header 2 (#3): points at text blocks 2 to 2, past the end of MSGTXT.BBS (2 blocks); "
        "Kelto's next save drops it"},
       0},
      {"Hudson: the last message not counted yet, and the total full",
       hudson([](fixtures::HudsonFiles& files) { files.info[4] = files.info[5] = '\xFF'; }),
       {"MSGINFO.BBS: counts 65535 messages, the headers hold 3",
        "MSGINFO.BBS: counts 2 messages on board 1, the headers hold 3",
        "MSGINFO.BBS: gives 2 as the highest number, but header 2 holds #3"},
       hudson::kInconsistent},
      {"JAM: the counters one behind the last message",
       jam([](fixtures::JamAreaFiles& area) {
         // The base header is taken back by one save: counter 1 and one active message, while the
         // second header carries 2. That difference of one is how the state reads as a save not
         // finished, not as a wrong count.
         put32(area.jhr, 8, 1);                   // modification counter
         put32(area.jhr, 12, 1);                  // active messages
         put32(area.jhr, kSecondHeader + 44, 2);  // the counter its save would leave
       }),
       {".JDX entry 1 (#2): is not counted in the base header; Kelto's next save counts it"},
       0},
      {"JAM: an index entry cut short",
       jam([](fixtures::JamAreaFiles& area) { area.jdx += std::string(3, '\0'); }),
       {".JDX: ends in 3 bytes of an entry cut short; Kelto's next save writes its entry over "
        "them"},
       0},
      {"JAM: the last index entry torn, its message whole",
       jam([](fixtures::JamAreaFiles& area) { area.jdx.resize(13); }),
       {".JDX: ends in 5 bytes of an entry cut short; Kelto's next save writes its entry over "
        "them",
        ".JHR header at offset 1136 (#2): has no .JDX entry, though it and its text are whole; "
        "Kelto's next save rebuilds its entry"},
       0},
      {"netmail: a work file of a save that never ended",
       [](KeltomsgHarness& h) {
         const std::string dir = h.dir("net");
         EXPECT_TRUE(fixtures::writeFidoMessages(dir, {{.number = 2}}));
         EXPECT_TRUE(fixtures::writeFileBytes(dir + "kelto-k3x9q2a7.tmp", "half a message"));
         // Two hours before the fake noon, old enough to count as abandoned; a younger file would
         // give no problem and the case would fail.
         setLocalModificationTime(dir + "kelto-k3x9q2a7.tmp", 10, 0);
         return "F" + dir;
       },
       {"kelto-k3x9q2a7.tmp: is the work file of a save that never ended; Kelto's next save "
        "removes it"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeltomsgHarness h;
    const std::string area = c.make(h);
    const KeltomsgRun check = h.run({"check", area});
    EXPECT_EQ(check.code, 1) << check.out << check.err;
    EXPECT_EQ(problemLines(check), c.problems);

    // Damage no save mends refuses the base at open, with what the check
    // says first; the base stays as it was.
    std::unique_ptr<MessageBase> base;
    Status opened;
    ShortText refusal;
    if (c.saved != 0) {
      EXPECT_FALSE(openMessageBase(h.test.platform, base, ShortText(area), &opened, &refusal));
      EXPECT_EQ(opened.code(), c.saved);
      // With three problems the refusal is the first line followed by "(and 2 more; ...)".
      EXPECT_EQ(refusal.str() + "\n", problemLines(check)[0] + " (and " +
                                          std::to_string(c.problems.size() - 1) +
                                          " more; keltomsg check lists them all)\n");
      continue;
    }
    // The same area is opened again after check read it, and a real message is saved, so the
    // mending is done by the ordinary save and not by a repair of its own.
    ASSERT_TRUE(openMessageBase(h.test.platform, base, ShortText(area)));
    base->setMailType(MailType::kLocal);
    base->beginNewMessage();
    base->writeLine("The next report");
    base->setTo("Sam Sysop");
    EXPECT_EQ(base->saveNewMessage().code(), c.saved);
    // Closed before the next run, which opens the files by itself.
    closeMessageBase(base);
    if (c.saved == 0) {
      const KeltomsgRun after = h.run({"check", area});
      // Code 0 covers both halves: the damage is gone, and the message just added is itself
      // indexed and counted.
      EXPECT_EQ(after.code, 0) << after.out << after.err;
    }
  }
}

}  // namespace
}  // namespace kelto::testing
