// The crash sweep: one save of each store is killed at each of its file
// calls in turn (that call and every later one reach nothing, as when the
// process dies there), then a fresh open and save run. Whatever k, readers
// never meet missing text, no number is given twice, and the next save
// leaves the store consistent. Each test records its number of kill points
// as the property kill_points (tests/stress/run shows them).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/hudson_base.h"
#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_test_util.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/jam/jam_fixture.h"
#include "msgbase/killed_save.h"
#include "msgbase/netmail/fido_msg_dir.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::killAtEveryCall;
using testing::problemText;
using testing::ReadBack;

constexpr char kLastLine[] = "\x01PID: Kelto 1.03";

// The composer's way of writing a report, with a body of `lines` lines.
void compose(MessageBase& base, MailType type, int lines) {
  base.setMailType(type);
  base.beginNewMessage();
  base.setEchoed(true);
  base.setOrig(NetAddress{2, 280, 5, 1});
  base.setDest(NetAddress{2, 280, 7, 0});
  for (int i = 0; i < lines; ++i) {
    base.writeLine(ShortText("* Downloaded File(s): " + std::to_string(i) + " of the report"));
  }
  base.setFrom("Kelto");
  base.setTo("Sysop");
  base.setSubject("VIP Caller");
  base.setDate("12-31-95");
  base.setTime("23:59");
  base.writeKludge(kLastLine);
}

// The message numbers of the headers in .JHR, one after another from the
// base header on, as far as whole headers go.
std::vector<uint32_t> headerNumbers(const std::string& jhr) {
  std::vector<uint32_t> numbers;
  const auto* bytes = reinterpret_cast<const uint8_t*>(jhr.data());
  for (size_t at = kJamBaseHeaderSize; at + kJamFixedHeaderSize <= jhr.size();) {
    const JamMessageHeader header = decodeMessageHeader(bytes + at);
    if (!hasJamSignature(header.signature)) break;
    numbers.push_back(header.messageNumber);
    at += kJamFixedHeaderSize + header.subfieldLength;
  }
  return numbers;
}

class CrashSweepTest : public ::testing::Test {
 protected:
  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

// Also from a base whose last message, whole and counted, lacks its
// MSGIDX.BBS record (another program's interrupted save): the save that
// rebuilds it is killed at each of its calls as well.
TEST_F(CrashSweepTest, HudsonSaveKilledAtAnyCall) {
  const std::string dir = scratch.path() + "base/";
  size_t killPoints = 0;
  for (bool indexMissing : {false, true}) {
    SCOPED_TRACE(indexMissing ? "a whole message without its index record" : "a sound base");
    auto setup = [&] {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {1}}));
      std::ofstream(dir + "echomail.bbs", std::ios::binary) << std::string("\x01\x00", 2);
      if (indexMissing) std::filesystem::resize_file(dir + "msgidx.bbs", hudson::kIndexEntrySize);
    };
    auto killedSave = [&](int k) {
      auto base = testing::openBase(test.files, test.system, 1, dir);
      compose(*base, MailType::kEcho, 20);  // two text blocks
      if (k > 0) test.files.failFrom(k, errc::kDiskFull);
      base->saveNewMessage().ignore();
    };
    auto check = [&] {
      auto reader = testing::openBase(test.files, test.system, 1, dir);
      const ReadBack left = testing::readBackHudson(*reader, false);
      EXPECT_TRUE(left.problems.empty()) << problemText(left);

      auto next = testing::openBase(test.files, test.system, 1, dir);
      compose(*next, MailType::kEcho, 1);
      ASSERT_EQ(next->saveNewMessage().code(), 0);
      const int32_t number = next->getMsgNumber();
      next.reset();
      auto after = testing::openBase(test.files, test.system, 1, dir);
      const ReadBack mended = testing::readBackHudson(*after, true);
      EXPECT_TRUE(mended.problems.empty()) << problemText(mended);
      // A message the killed save completed is kept and counted, and so is
      // one whose header and text it wrote (its index records are rebuilt);
      // the next one follows.
      std::vector<int32_t> expected = left.numbers;
      expected.push_back(left.numbers.back() + 1);
      if (mended.numbers.size() == expected.size() + 1) expected.push_back(expected.back() + 1);
      EXPECT_EQ(mended.numbers, expected);
      EXPECT_EQ(number, expected.back());
    };
    killPoints += killAtEveryCall(test.files, setup, killedSave, check);
  }
  RecordProperty("kill_points", killPoints);
}

// Also from an area whose last index entry is torn though its message is
// whole (an index cut short by another program).
TEST_F(CrashSweepTest, JamSaveKilledAtAnyCall) {
  const std::string area = scratch.file("AREA");
  size_t killPoints = 0;
  for (bool tornEntry : {false, true}) {
    SCOPED_TRACE(tornEntry ? "a torn last index entry" : "a sound area");
    auto setup = [&] {
      testing::FixtureArea fixture;
      testing::FixtureMessage old;
      old.subfields = {{3, "Sysop"}};
      old.text = "old\r";
      fixture.messages = {old, old};
      testing::writeJamArea(area, fixture);
      if (tornEntry) std::filesystem::resize_file(area + ".JDX", kJamIndexEntrySize + 5);
    };
    auto open = [&] {
      auto base = JamBase::create(test.platform);
      base->setAreaPath(ShortText(area));
      EXPECT_EQ(base->open().code(), 0);
      return base;
    };
    auto killedSave = [&](int k) {
      auto base = open();
      compose(*base, MailType::kLocal, 150);  // past 4000 bytes: a spill file
      if (k > 0) test.files.failFrom(k, errc::kDiskFull);
      base->saveNewMessage().ignore();
    };
    auto check = [&] {
      const ReadBack left = testing::readBackJam(*open(), false);
      EXPECT_TRUE(left.problems.empty()) << problemText(left);

      auto next = open();
      compose(*next, MailType::kLocal, 1);
      ASSERT_EQ(next->saveNewMessage().code(), 0);
      const int32_t number = next->getMsgNumber();
      next.reset();
      const ReadBack mended = testing::readBackJam(*open(), true);
      EXPECT_TRUE(mended.problems.empty()) << problemText(mended);
      // The killed save's message, when its header and text were whole, is
      // there too: its entry was rebuilt.
      EXPECT_GE(mended.numbers.size(), left.numbers.size() + 1);
      EXPECT_LE(mended.numbers.size(), left.numbers.size() + 2);
      ASSERT_FALSE(mended.numbers.empty());
      EXPECT_EQ(number, mended.numbers.back());
      // No number twice, not even among headers no entry reaches.
      std::vector<uint32_t> numbers = headerNumbers(scratch.read("AREA.JHR"));
      std::sort(numbers.begin(), numbers.end());
      EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
      // Nothing of the spill file is left in the area's directory.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                              std::filesystem::directory_iterator()),
                4);
    };
    killPoints += killAtEveryCall(test.files, setup, killedSave, check);
  }
  RecordProperty("kill_points", killPoints);
}

// Where work files need names, a killed save may leave one; the next save,
// run more than an hour later, removes it.
TEST_F(CrashSweepTest, NetmailSaveKilledAtAnyCall) {
  size_t killPoints = 0;
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed work files" : "named work files");
    test.realFiles.setUnnamedWorkFiles(unnamed);
    const std::string dir = scratch.path() + (unnamed ? "unnamed/" : "named/");
    auto open = [&] {
      auto base = std::make_unique<FidoMsgDir>(test.platform);
      base->setAreaPath(dir);
      EXPECT_EQ(base->open().code(), 0);
      return base;
    };
    auto setup = [&] {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      auto first = open();
      compose(*first, MailType::kNet, 3);
      ASSERT_EQ(first->saveNewMessage().code(), 0);
    };
    auto killedSave = [&](int k) {
      auto base = open();
      compose(*base, MailType::kNet, 20);
      if (k > 0) test.files.failFrom(k, errc::kDiskFull);
      base->saveNewMessage().ignore();
    };
    auto check = [&] {
      const ReadBack left = testing::readBackNetmail(*open(), kLastLine);
      EXPECT_TRUE(left.problems.empty()) << problemText(left);

      // Long after the files' own times: a work file left is over an hour old.
      test.system.setClock(ClockReading{2100, 1, 1, 5, 12, 0, 0, 0});
      auto next = open();
      compose(*next, MailType::kNet, 1);
      ASSERT_EQ(next->saveNewMessage().code(), 0);
      EXPECT_GT(next->getMsgNumber(), left.numbers.back());
      next.reset();
      const ReadBack after = testing::readBackNetmail(*open(), kLastLine);
      EXPECT_TRUE(after.problems.empty()) << problemText(after);
      EXPECT_EQ(after.numbers.size(), left.numbers.size() + 1);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                              std::filesystem::directory_iterator()),
                static_cast<std::ptrdiff_t>(after.numbers.size()))
          << "a work file was left";
    };
    killPoints += killAtEveryCall(test.files, setup, killedSave, check);
  }
  RecordProperty("kill_points", killPoints);
}

}  // namespace
}  // namespace kelto
