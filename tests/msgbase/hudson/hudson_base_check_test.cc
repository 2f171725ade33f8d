// The Hudson checker on bases damaged from a table: what each check tells,
// in its words, and what the check before a save tells of the same base.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/hudson_base.h"
#include "msgbase/damage_table.h"
#include "msgbase/hudson/hudson_base_check.h"

namespace kelto {
namespace {

using namespace hudson;
using testing::Checked;
using testing::Lines;
using Damage = testing::Damage<fixtures::HudsonFiles>;

// Starts from a base of three messages held as byte strings, lets a table row spoil those strings,
// and places them in memory under this directory for HudsonBase to open. Both scopes of the
// checker then run on the open base, and the problem texts they give are compared word for word
// with the row. Damage has to be done before the strings are handed over, whereas read faults are
// set only after opening, so that opening does not meet them. The sound base, the export list and
// unreadable files have tests of their own outside the table.
constexpr const char* kDir = "C:\\MB\\";

// Three local messages, #1 to #3 on board 1, one text block each.
fixtures::HudsonFiles soundBase() {
  // Only the body is set, so the other fields keep the fixture's defaults, and the expected texts
  // in the table rest on them: board 1 and the addressee "All". A body this short fills one block,
  // so header 2 owns text block 2 and no other.
  std::vector<fixtures::HudsonMessage> messages(3);
  for (auto& message : messages) message.body = "Hello\r";
  return fixtures::buildHudsonBase(messages);
}

// The pointer leads into the string's own buffer, so encoding through it changes the file image in
// place. Appending to the string or resizing it may move the buffer, so take a new pointer after
// that. The offset must leave room for the whole record.
uint8_t* at(std::string& bytes, size_t offset) {
  return reinterpret_cast<uint8_t*>(bytes.data() + offset);
}

// Decodes one header, lets the caller change it and encodes it back into the same bytes. Index,
// addressee index and counters keep their old values, which is what makes the mismatches the rows
// expect. Headers count from 0: index 1 is message #2, at bytes 187 to 373.
void editHeader(fixtures::HudsonFiles& files, size_t index,
                const std::function<void(HudsonHeader&)>& change) {
  HudsonHeader header = decodeHeader(at(files.headers, index * kHeaderSize));
  change(header);
  encodeHeader(header, at(files.headers, index * kHeaderSize));
}

// The file holds a single record, so the offset is 0. Headers and indexes stay as they are, and a
// changed counter therefore contradicts them.
void editInfo(fixtures::HudsonFiles& files, const std::function<void(HudsonInfo&)>& change) {
  HudsonInfo info = decodeInfo(at(files.info, 0));
  change(info);
  encodeInfo(info, at(files.info, 0));
}

// MSGINFO.BBS as a save killed before it counted #3 leaves it.
void uncountLast(fixtures::HudsonFiles& files) {
  // The three counters go down together: highest number 3 to 2, total 3 to 2, board 1 (element 0)
  // 3 to 2. Were only one of them lowered, the record would contradict itself instead of
  // describing a base of two messages.
  editInfo(files, [](HudsonInfo& info) {
    info.highMsg = 2;
    info.totalMsgs = 2;
    info.boardCounts[0] = 2;
  });
}

// Both checks of the base, as keltomsg check and the save run them;
// `fault` sets the faults of the files once the base is open.
Checked check(const fixtures::HudsonFiles& files, const std::string& echoMail = "",
              const std::function<void(testing::FaultyFiles&)>& fault = {}) {
  // Files and faults are new at each call, so no row and no case sees what an earlier one left.
  testing::MemoryPlatform test;
  const std::string dir = kDir;
  test.memory.contents[dir + "msginfo.bbs"] = files.info;
  test.memory.contents[dir + "msghdr.bbs"] = files.headers;
  test.memory.contents[dir + "msgidx.bbs"] = files.index;
  test.memory.contents[dir + "msgtoidx.bbs"] = files.toIndex;
  test.memory.contents[dir + "msgtxt.bbs"] = files.text;
  // An empty argument means that no export list exists at all; a list of zero bytes cannot be
  // asked for this way.
  if (!echoMail.empty()) test.memory.contents[dir + "echomail.bbs"] = echoMail;
  auto base = HudsonBase::create(test.files, test.system);
  // The first three digits of an area path are the board, the rest is the directory.
  base->setAreaPath(ShortText("001" + dir));
  return testing::checkBothScopes(*base, test, checkHudsonBase, fault);
}

TEST(HudsonBaseCheckTest, SoundBaseHasNoProblem) {
  // The export entry is a header index, low byte first: 2 names the last of the three headers, so
  // it is the highest value that is still no problem.
  const Checked checked = check(soundBase(), std::string("\x02\x00", 2));
  EXPECT_EQ(checked.whole.code(), 0);
  EXPECT_EQ(checked.save.code(), 0);
  EXPECT_EQ(checked.wholeLines, Lines{});
  EXPECT_EQ(checked.saveLines, Lines{});
}

class HudsonDamageTest : public ::testing::TestWithParam<Damage> {};

// Each row damages its own copy of the sound base. The row must match in full: the same problems
// in the same order, and code 0 from both checks, because a problem found is told in the list and
// not through the code.
TEST_P(HudsonDamageTest, TellsEachProblemInItsWords) {
  fixtures::HudsonFiles files = soundBase();
  GetParam().damage(files);
  testing::expectTold(check(files), GetParam());
}

// A row gives its name, the damage, the lines of the whole check and the lines of the check before
// a save. An empty last list means that the save's check tells nothing of this damage. Headers and
// entries are named by index from 0 with the message number behind it, so "header 2 (#3)" is the
// last message.
const Damage kDamages[] = {
    // What a killed save leaves, told with what the next save does.
    {"text block cut short",
     [](auto& f) { f.text += std::string(10, 'x'); },
     {"MSGTXT.BBS: ends in 10 bytes of a text block cut short -> cuts them off"},
     {"MSGTXT.BBS: ends in 10 bytes of a text block cut short -> cuts them off"}},
    {"header without its index entries",
     [](auto& f) {
       // Both indexes lose their third entry, leaving 6 and 72 bytes. They stay in step with each
       // other, so the header is the only trace of #3 besides its text and the counters.
       f.index.resize(2 * kIndexEntrySize);
       f.toIndex.resize(2 * kToIndexEntrySize);
     },
     {"header 2 (#3): has no MSGIDX.BBS and MSGTOIDX.BBS entries, though it and its text are "
      "whole -> rebuilds them from the header"},
     {"header 2 (#3): has no MSGIDX.BBS and MSGTOIDX.BBS entries, though it and its text are "
      "whole -> rebuilds them from the header"}},
    {"header without its index entry",
     [](auto& f) { f.index.resize(2 * kIndexEntrySize); },
     {"header 2 (#3): has no MSGIDX.BBS entry, though it and its text are whole -> rebuilds it "
      "from the header"},
     {"header 2 (#3): has no MSGIDX.BBS entry, though it and its text are whole -> rebuilds it "
      "from the header"}},
    {"header ahead whose text is missing",
     [](auto& f) {
       // All that is left of #3 is its header: two index entries, two addressee entries, two text
       // blocks and counters for two messages. With no text to rebuild from, the expected mend is
       // to drop the header, where the rows above rebuild its entries.
       f.index.resize(2 * kIndexEntrySize);
       f.toIndex.resize(2 * kToIndexEntrySize);
       f.text.resize(2 * kTextBlockSize);
       uncountLast(f);
     },
     {"header 2 (#3): points at text blocks 2 to 2, past the end of MSGTXT.BBS (2 blocks), and "
      "has no MSGIDX.BBS entry -> drops it"},
     {"header 2 (#3): points at text blocks 2 to 2, past the end of MSGTXT.BBS (2 blocks), and "
      "has no MSGIDX.BBS entry -> drops it"}},
    {"last record set uncounted",
     [](auto& f) { uncountLast(f); },
     {"header 2 (#3): is not counted in MSGINFO.BBS -> counts it"},
     {"header 2 (#3): is not counted in MSGINFO.BBS -> counts it"}},
    {"last record set uncounted, its text missing",
     [](auto& f) {
       // Here the index entries of #3 stay, unlike in the row that cuts both indexes as well, so
       // the expected text speaks of the missing block alone.
       uncountLast(f);
       f.text.resize(2 * kTextBlockSize);
     },
     {"header 2 (#3): points at text blocks 2 to 2, past the end of MSGTXT.BBS (2 blocks) -> "
      "drops it"},
     {"header 2 (#3): points at text blocks 2 to 2, past the end of MSGTXT.BBS (2 blocks) -> "
      "drops it"}},

    // Damage that no save mends.
    {"MSGINFO.BBS of another size",
     [](auto& f) {
       // Two kinds of damage at once. The ten stray bytes are the ones the first row tells with
       // "cuts them off"; beside an information record of the wrong size they are told without a
       // mend.
       f.info += std::string(4, '\0');
       f.text += std::string(10, 'x');
     },
     {"MSGINFO.BBS: is 410 bytes long, not 406",
      "MSGTXT.BBS: ends in 10 bytes of a text block cut short"},
     {"MSGINFO.BBS: is 410 bytes long, not 406",
      "MSGTXT.BBS: ends in 10 bytes of a text block cut short"}},
    {"addressee index short of the index",
     [](auto& f) { f.toIndex.resize(2 * kToIndexEntrySize); },
     {"MSGTOIDX.BBS: holds 2 entries for 3 headers"},
     {"MSGTOIDX.BBS: holds 2 entries for 3 headers"}},
    {"index longer than the headers",
     [](auto& f) { f.index += std::string(kIndexEntrySize, '\0'); },
     {"MSGIDX.BBS: holds 4 entries for 3 headers"},
     {"MSGIDX.BBS: holds 4 entries for 3 headers"}},
    {"header cut short where no save leaves one",
     [](auto& f) {
       // The five bytes are added behind three whole headers, so the check still counts three. The
       // addressee index is one entry short while the index is not, and neither problem is told
       // with a mend.
       f.headers += std::string(5, '\0');
       f.toIndex.resize(2 * kToIndexEntrySize);
     },
     {"MSGHDR.BBS: ends in 5 bytes of a header cut short",
      "MSGTOIDX.BBS: holds 2 entries for 3 headers"},
     {"MSGHDR.BBS: ends in 5 bytes of a header cut short",
      "MSGTOIDX.BBS: holds 2 entries for 3 headers"}},
    {"header off the boards",
     [](auto& f) { editHeader(f, 1, [](HudsonHeader& h) { h.board = 0; }); },
     {"header 1 (#2): is on board 0, outside 1 to 200",
      "MSGIDX.BBS entry 1: holds #2 on board 1, but header 1 holds #2 on board 0",
      "MSGINFO.BBS: counts 3 messages on board 1, the headers hold 2"},
     {}},
    {"numbers that do not rise",
     [](auto& f) { editHeader(f, 2, [](HudsonHeader& h) { h.msgNum = 2; }); },
     {"header 2 (#2): does not follow #2 of header 1: numbers must rise",
      "MSGIDX.BBS entry 2: holds #3 on board 1, but header 2 holds #2 on board 1"},
     {"MSGIDX.BBS entry 2: holds #3 on board 1, but header 2 holds #2 on board 1"}},
    {"the deleted mark as a number",
     [](auto& f) { editHeader(f, 0, [](HudsonHeader& h) { h.msgNum = kDeletedNumber; }); },
     {"header 0 (#65535): holds 65535, the index's mark of a deleted message, as its number",
      "MSGIDX.BBS entry 0: holds #1 on board 1, but header 0 holds #65535 on board 1"},
     {}},
    {"text blocks past the end",
     [](auto& f) { editHeader(f, 0, [](HudsonHeader& h) { h.numBlocks = 9; }); },
     {"header 0 (#1): its text blocks 0 to 8 go past the end of MSGTXT.BBS (3 blocks)"},
     {}},
    {"deleted header whose entry is not marked",
     [](auto& f) { editHeader(f, 1, [](HudsonHeader& h) { h.msgAttr |= kMsgDeleted; }); },
     {"MSGIDX.BBS entry 1: holds #2 on board 1, but header 1 is deleted",
      "MSGTOIDX.BBS entry 1: holds \"All\", but header 1 is deleted (harmless)",
      "MSGINFO.BBS: counts 3 messages, the headers hold 2",
      "MSGINFO.BBS: counts 3 messages on board 1, the headers hold 2"},
     {}},
    {"addressee entry of another name",
     [](auto& f) { encodeToIndexEntry("Sysop", at(f.toIndex, kToIndexEntrySize)); },
     {"MSGTOIDX.BBS entry 1: holds \"Sysop\", but header 1 is to \"All\" (harmless)"},
     {}},
    {"counters above the headers",
     [](auto& f) {
       // Counters that are too high are told by both checks, while the next row's total of 1,
       // which is too low, is told by the whole check alone. Element 1 of the board counts is
       // board 2, which holds no message in this base.
       editInfo(f, [](HudsonInfo& info) {
         info.totalMsgs = 5;
         info.boardCounts[1] = 4;
       });
     },
     {"MSGINFO.BBS: counts 5 messages, the headers hold 3",
      "MSGINFO.BBS: counts 4 messages on board 2, the headers hold 0"},
     {"MSGINFO.BBS: counts 5 messages, the headers hold 3",
      "MSGINFO.BBS: counts 4 messages on board 2, the headers hold 3"}},
    {"counters below the headers",
     [](auto& f) { editInfo(f, [](HudsonInfo& info) { info.totalMsgs = 1; }); },
     {"MSGINFO.BBS: counts 1 message, the headers hold 3"},
     {}},
    {"highest number below a header's, lowest above one",
     [](auto& f) {
       // A save numbers its message from the highest number, so a value of 1 would give #2 a
       // second time; that is why the save's check tells it too. The lowest number plays no part
       // in the numbering and is left to the whole check.
       editInfo(f, [](HudsonInfo& info) {
         info.highMsg = 1;
         info.lowMsg = 2;
       });
     },
     {"MSGINFO.BBS: gives 1 as the highest number, but header 2 holds #3",
      "MSGINFO.BBS: gives 2 as the lowest number, but header 0 holds #1"},
     {"MSGINFO.BBS: gives 1 as the highest number, but header 2 holds #3"}},
};

// The rows become test parameters in table order. When one fails, gtest prints it through PrintTo,
// which it finds because that function stands in the namespace of Damage, so the output shows the
// row's name.
INSTANTIATE_TEST_SUITE_P(Damages, HudsonDamageTest, ::testing::ValuesIn(kDamages));

// The export lists are the whole check's: entries that name no header, and
// an entry cut short.
TEST(HudsonBaseCheckTest, ExportEntriesMustNameHeaders) {
  // The five bytes are entry 0 = 2, which is valid, entry 1 = 9, which is past the three headers,
  // and one byte over. The problems are told in the order of the file.
  const Checked checked = check(soundBase(), std::string("\x02\x00\x09\x00\x01", 5));
  EXPECT_EQ(checked.whole.code(), 0);
  EXPECT_EQ(checked.wholeLines, (Lines{"ECHOMAIL.BBS entry 1: points at header 9, but MSGHDR.BBS "
                                       "holds 3 headers",
                                       "ECHOMAIL.BBS: ends in 1 byte of an entry cut short"}));
  EXPECT_EQ(checked.saveLines, Lines{});
}

// A record that cannot be read ends the check with a code: the read's
// own, or MSGIDX.BBS's 1000. The save's check reads no export list.
TEST(HudsonBaseCheckTest, UnreadableRecordEndsTheCheckWithItsCode) {
  struct Case {
    // The file whose reads fail, then the code expected from each of the two checks.
    const char* file;
    uint16_t whole, save;
  };
  for (const Case& c : {Case{"msghdr.bbs", errc::kGeneralFailure, errc::kGeneralFailure},
                        Case{"msgidx.bbs", kIndexReadFailed, kIndexReadFailed},
                        Case{"msgtoidx.bbs", errc::kGeneralFailure, errc::kGeneralFailure},
                        Case{"echomail.bbs", errc::kGeneralFailure, 0}}) {
    SCOPED_TRACE(c.file);
    // The lambda holds a reference to the row of this turn, which is sound because check() runs it
    // before it returns. The fault is set once the base is open, so it is the check that meets the
    // failing read and not openReadOnly.
    const Checked checked =
        check(soundBase(), std::string("\x02\x00", 2), [&c](testing::FaultyFiles& files) {
          files.failAlways(testing::FileOp::kRead, c.file, errc::kGeneralFailure);
        });
    EXPECT_EQ(checked.whole.code(), c.whole);
    EXPECT_EQ(checked.save.code(), c.save);
  }
}

}  // namespace
}  // namespace kelto
