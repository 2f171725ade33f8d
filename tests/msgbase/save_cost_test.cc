// A save reads what it relies on, not the whole store: the records it
// reads are as many in a large base as in a small one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/hudson_base.h"
#include "fixtures/message_stores.h"
#include "msgbase/message_base.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// The reads of `file` that one open and save of a short report makes.
int readsOfOneSave(TestPlatform& test, const std::string& areaId, const std::string& file) {
  std::unique_ptr<MessageBase> base;
  const int before = test.files.calls(FileOp::kRead, file);
  if (!openMessageBase(test.platform, base, areaId)) return -1;
  base->setMailType(MailType::kLocal);
  base->beginNewMessage();
  base->writeLine("A report");
  base->setFrom("Kelto");
  base->setTo("Sam Sysop");
  base->setSubject("VIP Caller!");
  base->setDate("12-22-26");
  base->setTime("13:45");
  const Status saved = base->saveNewMessage();
  closeMessageBase(base);
  return saved.ok() ? test.files.calls(FileOp::kRead, file) - before : -1;
}

TEST(SaveCost, ASaveReadsAsMuchOfALargeBaseAsOfASmallOne) {
  ScratchDir scratch;
  TestPlatform test;
  std::vector<int> reads;
  for (uint32_t messages : {3u, 3000u}) {
    SCOPED_TRACE(messages);
    const std::string hudson = scratch.path() + "hudson" + std::to_string(messages) + "/";
    scratch.makeDirectory("hudson" + std::to_string(messages));
    ASSERT_TRUE(fixtures::writeHudsonBase(hudson, std::vector<fixtures::HudsonMessage>(messages)));
    const std::string jam = scratch.path() + "jam" + std::to_string(messages);
    ASSERT_TRUE(fixtures::writeJamArea(jam, messages));
    const int hudsonReads = readsOfOneSave(test, "H001" + hudson, "MSGHDR.BBS");
    const int jamReads = readsOfOneSave(test, "J" + jam, "jam" + std::to_string(messages) + ".jhr");
    ASSERT_GE(hudsonReads, 0);
    ASSERT_GE(jamReads, 0);
    reads.push_back(hudsonReads);
    reads.push_back(jamReads);
  }
  EXPECT_EQ(reads[2], reads[0]) << "Hudson";
  EXPECT_EQ(reads[3], reads[1]) << "JAM";
}

}  // namespace
}  // namespace kelto::testing
