// Several processes saving into one JAM area at the same time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "msgbase/jam/jam_fixture.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"
#include "platform/testing/test_platform.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

// Starts eight processes that each append fifty messages to one empty JAM area, then reads the raw
// files to see that no save was lost or mixed with another. The parent creates the area before any
// child starts and looks at the files only after every child has ended. A child reports the step
// that failed through its exit code: 2 for open, 3 for save, 4 for close.
constexpr int kWriters = 8;
constexpr int kSavesEach = 50;

// args: area base path, writer number. Real files and a real clock, so that
// the lock waits are real waits.
KELTO_CHILD(jam_writer) {
  PosixFiles files;
  PosixSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  auto base = JamBase::create(platform);
  base->setAreaPath(ShortText(args.at(0)));
  // The area is opened once for all fifty saves, so it grows under this writer through the others;
  // a number or file end remembered from the open would soon be out of date.
  if (!base->open().ok()) return 2;
  for (int i = 0; i < kSavesEach; ++i) {
    base->beginNewMessage();
    base->setTo("Sysop");
    base->setFrom(ShortText("Writer " + args.at(1)));
    base->writeLine(ShortText("writer " + args.at(1) + " save " + std::to_string(i)));
    if (!base->saveNewMessage().ok()) return 3;
  }
  return base->close().ok() ? 0 : 4;
}

TEST(JamConcurrencyTest, EightWritersGetDistinctNumbersAndAConsistentIndex) {
  testing::ScratchDir scratch;
  testing::TestPlatform test;
  const std::string area = scratch.file("AREA");
  {
    // The scope destroys this base before the writers start, so the parent holds no open area
    // beside them.
    auto base = JamBase::create(test.platform);
    base->setAreaPath(ShortText(area));
    ASSERT_EQ(base->createBase(0, 0).code(), 0);
  }
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w)
    pids.push_back(testing::spawnChild("jam_writer", {area, std::to_string(w)}));
  for (pid_t pid : pids) EXPECT_EQ(testing::waitChild(pid), 0);

  const std::string jhr = scratch.read("AREA.jhr");
  const std::string jdx = scratch.read("AREA.jdx");
  const std::string jdt = scratch.read("AREA.jdt");
  constexpr uint32_t kTotal = kWriters * kSavesEach;
  EXPECT_EQ(testing::le32(jhr, 12), kTotal);  // active
  EXPECT_EQ(testing::le32(jhr, 8), kTotal);   // modification counter
  // This must stop the test on failure, since the loop reads 8 bytes of .JDX for each of the 400
  // messages.
  ASSERT_EQ(jdx.size(), kTotal * 8);

  std::set<uint32_t> numbers;
  std::set<std::string> texts;
  for (uint32_t k = 0; k < kTotal; ++k) {
    const uint32_t at = testing::le32(jdx, k * 8 + 4);
    ASSERT_LT(at + 76, jhr.size());
    EXPECT_EQ(jhr.substr(at, 4), std::string("JAM\0", 4));
    // Entry k must lead to number k + 1: entry 0 to #1, entry 399 to #400. Distinct numbers alone
    // would not show that headers and index were appended in the same order.
    EXPECT_EQ(testing::le32(jhr, at + 48), k + 1) << "entry " << k;
    EXPECT_EQ(testing::le32(jdx, k * 8), testing::fixtureNameCrc("Sysop"));
    numbers.insert(testing::le32(jhr, at + 48));
    // The header holds the text's offset at 60 and its length at 64. Every text names its writer
    // and save, so 400 distinct texts mean that none overwrote another.
    texts.insert(jdt.substr(testing::le32(jhr, at + 60), testing::le32(jhr, at + 64)));
  }
  EXPECT_EQ(numbers.size(), kTotal);
  EXPECT_EQ(texts.size(), kTotal);
  EXPECT_EQ(texts.count("writer 7 save 49\r"), 1u);

  auto reader = JamBase::create(test.platform);
  reader->setAreaPath(ShortText(area));
  ASSERT_EQ(reader->open().code(), 0);
  EXPECT_EQ(reader->countMessages(), static_cast<int32_t>(kTotal));
  EXPECT_EQ(reader->getHighMsgNumber(), static_cast<int32_t>(kTotal));
}

}  // namespace
}  // namespace kelto
