// A JAM save killed before it raised the counters, counters and numbers at
// the ends of their range, and when the area's files are committed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "msgbase/jam/jam_fixture.h"
#include "msgbase/jam/jam_test_util.h"
#include "msgbase/killed_save.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FileCall;
using testing::FileOp;
using testing::le32;
using testing::put32At;

Status postReport(JamBase& base, const std::string& line) {
  base.setMailType(MailType::kLocal);
  base.beginNewMessage();
  base.writeLine(ShortText(line));
  base.setTo("Sysop");
  base.writeKludge("\x01PID: Kelto 1.03");
  return base.saveNewMessage();
}

class JamMendTest : public ::testing::Test {
 protected:
  // An area of `count` messages, written as another program would.
  void writeArea(int count, uint32_t baseNumber = 1) {
    testing::FixtureArea area;
    area.baseNumber = baseNumber;
    for (int i = 0; i < count; ++i) {
      testing::FixtureMessage m;
      m.subfields = {{3, "Sysop"}};
      m.text = "old " + std::to_string(i) + "\r";
      area.messages.push_back(m);
    }
    testing::writeJamArea(scratch.file("AREA"), area);
  }
  std::unique_ptr<JamBase> openArea() {
    auto base = JamBase::create(test.platform);
    base->setAreaPath(ShortText(scratch.file("AREA")));
    EXPECT_EQ(base->open().code(), 0);
    return base;
  }
  std::string jhr() const { return scratch.read("AREA.JHR"); }
  uint32_t headerOf(uint32_t k) const { return le32(scratch.read("AREA.JDX"), k * 8 + 4); }

  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

// A save of message #2 killed at one of its last writes, found from the calls
// of a save that ran through; the next save rebuilds its index entry when it
// is missing, brings the counters in line and puts the date processed into
// the killed save's message.
TEST_F(JamMendTest, NextSaveBringsCountersInLineAfterAKilledSave) {
  writeArea(1);
  const std::vector<FileCall> calls = [&] {
    auto base = openArea();
    return testing::callsOf(test.files,
                            [&] { ASSERT_EQ(postReport(*base, "complete").code(), 0); });
  }();
  // The k-th call (from 1) of the last few writes of the save.
  std::vector<int> writes;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == FileOp::kWrite) writes.push_back(static_cast<int>(i) + 1);
  }
  ASSERT_GE(writes.size(), 4u);
  const struct {
    const char* what;
    int killedAt;    // call number
    int32_t number;  // of the next message
    const char* note;
  } cases[] = {
      {"index entry", writes[writes.size() - 3], 3,
       "Mended msg base: rebuilt the index entry of msg #2 from its header; counted msg #2 that "
       "an interrupted save had left uncounted"},
      {"base header", writes[writes.size() - 2], 3,
       "Mended msg base: counted msg #2 that an interrupted save had left uncounted"},
      {"date processed", writes[writes.size() - 1], 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeArea(1);
    {
      auto base = openArea();
      test.files.failFrom(c.killedAt, errc::kDiskFull);
      postReport(*base, "killed").ignore();  // what it answers, nobody hears
    }
    test.files.clearFaults();
    auto next = openArea();
    ASSERT_EQ(postReport(*next, "next").code(), 0);
    EXPECT_EQ(next->getMsgNumber(), c.number);
    EXPECT_EQ(next->mendNote(), c.note);
    const std::string header = jhr();
    EXPECT_EQ(le32(header, 8), static_cast<uint32_t>(c.number));   // modification counter
    EXPECT_EQ(le32(header, 12), static_cast<uint32_t>(c.number));  // active messages
    for (int32_t k = 1; k < c.number; ++k) {
      EXPECT_EQ(le32(header, headerOf(static_cast<uint32_t>(k)) + 44),
                testing::civilSeconds(2024, 1, 1, 12, 0, 0))
          << "date processed of #" << k + 1;
    }
  }
}

// A whole message whose index entry is torn or gone (an index cut short by
// another program) keeps its number: the next save rebuilds the entry from
// its header and takes the number after it. A header behind the index whose
// text is missing, or one cut short, is cut off.
TEST_F(JamMendTest, WholeMessagesBehindTheIndexGetTheirEntriesBack) {
  const struct {
    const char* what;
    size_t jdxBytes;  // .JDX cut to this length
    size_t jdtBytes;  // .JDT cut to this length; 0 for as it is
    size_t jhrCut;    // bytes cut from the end of .JHR
    int32_t number;   // of the next message
    const char* note;
  } cases[] = {
      {"torn last entry", 13, 0, 0, 3,
       "Mended msg base: rebuilt the index entry of msg #2 from its header"},
      {"two entries gone", 0, 0, 0, 3,
       "Mended msg base: rebuilt the index entry of msg #1 from its header; rebuilt the index "
       "entry of msg #2 from its header"},
      {"text missing", 8, 6, 0, 2, "Mended msg base: dropped 1 header whose text was missing"},
      {"header cut short", 8, 0, 10, 2, "Mended msg base: cut off a header cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeArea(2);
    const std::string jdx = scratch.read("AREA.JDX");
    scratch.write("AREA.JDX", jdx.substr(0, c.jdxBytes));
    if (c.jdtBytes != 0) scratch.write("AREA.JDT", scratch.read("AREA.JDT").substr(0, c.jdtBytes));
    std::string header = jhr();
    header.resize(header.size() - c.jhrCut);
    // A header that is cut off was never counted (a save killed before
    // its counters); the whole ones are.
    if (c.number == 2) put32At(header, 12, 1);
    scratch.write("AREA.JHR", header);
    auto base = openArea();
    EXPECT_EQ(base->checkForSave().code(), 0);  // nothing the save does not mend
    ASSERT_EQ(postReport(*base, "x").code(), 0);
    EXPECT_EQ(base->getMsgNumber(), c.number);
    EXPECT_EQ(base->mendNote(), c.note);
    base.reset();
    EXPECT_EQ(scratch.read("AREA.JDX").size(), static_cast<size_t>(c.number) * 8);
    const testing::ReadBack after = testing::readBackJam(*openArea(), false);
    EXPECT_TRUE(after.problems.empty()) << testing::problemText(after);
    EXPECT_EQ(after.numbers.size(), static_cast<size_t>(c.number));
  }
}

// A whole header behind the index whose subfields claim more than it
// holds is no killed save's leftover: an entry rebuilt for it would lead to
// a damaged header. The save refuses the area and writes nothing, at the
// open and under its lock, also where a deleted message's entry and a torn
// one lie before it.
TEST_F(JamMendTest, HeaderBehindTheIndexWithDamagedSubfieldsRefusesTheSave) {
  const struct {
    const char* what;
    size_t jdxBytes;  // .JDX cut to this length
    bool deleteSecond;
  } cases[] = {
      {"entry gone", 16, false},
      {"deleted message, then a torn entry", 21, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FixtureArea area;
    for (int i = 0; i < 3; ++i) {
      testing::FixtureMessage m;
      m.subfields = {{3, "Sysop"}, {2, "Sysop"}, {6, "Test"}};
      m.text = "old\r";
      m.deleted = c.deleteSecond && i == 1;
      area.messages.push_back(m);
    }
    testing::writeJamArea(scratch.file("AREA"), area);
    scratch.write("AREA.JDX", scratch.read("AREA.JDX").substr(0, c.jdxBytes));
    std::string header = jhr();
    // The sender's length in the last header: far past the header's end.
    const uint32_t last = headerOf(0) + 2 * (le32(header, headerOf(0) + 8) + 76);
    put32At(header, last + 76 + 8 + 5 + 4, 0x00F70004);
    scratch.write("AREA.JHR", header);
    const std::string before = jhr() + scratch.read("AREA.JDX") + scratch.read("AREA.JDT");

    std::unique_ptr<MessageBase> base;
    Status opened;
    ShortText problem;
    EXPECT_FALSE(openMessageBase(test.platform, base, ShortText("J" + scratch.file("AREA")),
                                 &opened, &problem));
    EXPECT_EQ(opened.code(), JamBase::kInconsistent);
    EXPECT_NE(problem.view().find("subfield 2 claims"), std::string_view::npos) << problem.str();
    EXPECT_EQ(jhr() + scratch.read("AREA.JDX") + scratch.read("AREA.JDT"), before);
    // Opened without the check (as when the damage came after the open),
    // the save refuses the area under its lock.
    auto unchecked = openArea();
    EXPECT_EQ(postReport(*unchecked, "x").code(), JamBase::kInconsistent);
    EXPECT_EQ(jhr() + scratch.read("AREA.JDX") + scratch.read("AREA.JDT"), before);
  }
}

// The mend looks at the last message only: a save reads as much in an area
// of thousands of messages as in an area of one.
TEST_F(JamMendTest, MendingCostsTheSameWhateverTheSizeOfTheArea) {
  std::vector<int> reads;
  for (int count : {1, 3000}) {
    writeArea(count);
    auto base = openArea();
    const int before = test.files.calls(FileOp::kRead);
    ASSERT_EQ(postReport(*base, "x").code(), 0);
    reads.push_back(test.files.calls(FileOp::kRead) - before);
  }
  EXPECT_EQ(reads[0], reads[1]);
}

// Numbers that would pass FFFFFFFFh or be 0, and counters that would wrap,
// refuse the save with a code and change nothing.
TEST_F(JamMendTest, NumbersAndCountersAtTheEndOfTheirRangeRefuseTheSave) {
  const struct {
    const char* what;
    uint32_t baseNumber;
    int messages;
    size_t counter;  // offset of a counter to set to FFFFFFFFh; 0 for none
    uint16_t code;
    int32_t number;  // the number given when the save works
  } cases[] = {
      {"last number", 0x7FFFFFFEu, 1, 0, 0, 0x7FFFFFFF},
      {"past the last number", 0x7FFFFFFFu, 1, 0, JamBase::kNumbersExhausted, 0},
      {"a number told as negative", 0xFFFFFFFEu, 1, 0, JamBase::kNumbersExhausted, 0},
      {"number 0", 0, 0, 0, JamBase::kNumbersExhausted, 0},
      {"modification counter", 1, 1, 8, JamBase::kCounterFull, 0},
      {"active messages", 1, 1, 12, JamBase::kCounterFull, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeArea(c.messages, c.baseNumber);
    if (c.counter != 0) {
      std::string header = jhr();
      put32At(header, c.counter, 0xFFFFFFFFu);
      scratch.write("AREA.JHR", header);
    }
    const std::string before = jhr() + scratch.read("AREA.JDX") + scratch.read("AREA.JDT");
    auto base = openArea();
    EXPECT_EQ(postReport(*base, "x").code(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(base->getMsgNumber(), c.number);
    } else {
      EXPECT_EQ(jhr() + scratch.read("AREA.JDX") + scratch.read("AREA.JDT"), before);
    }
  }
}

// Each file a save writes is committed once, and only after the lock is
// given back.
TEST_F(JamMendTest, CommitsFollowTheUnlockOncePerFileWritten) {
  writeArea(1);
  auto base = openArea();
  const testing::CommitSummary summary = testing::summarizeCommits(
      testing::callsOf(test.files, [&] { ASSERT_EQ(postReport(*base, "x").code(), 0); }),
      "area.jhr");
  EXPECT_EQ(summary.written, (std::set<std::string>{"area.jdt", "area.jdx", "area.jhr"}));
  EXPECT_EQ(summary.committed,
            std::multiset<std::string>(summary.written.begin(), summary.written.end()));
  EXPECT_TRUE(summary.committedUnderLock.empty());
}

}  // namespace
}  // namespace kelto
