// Opening and closing stores by area identifier, and the shared default
// bodies of the interface (seen through the Hudson base, which uses them).
#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/hudson_base.h"
#include "msgbase/hudson/hudson_test_util.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::snapshot;

class MessageBaseTest : public ::testing::Test {
 protected:
  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

// Both rounds open the same area, the second on the files the first one made. A highest number of
// 2 at the end therefore shows that the capital and the small letter lead to one store, with one
// message saved by each.
TEST_F(MessageBaseTest, TypeLetterIsCaseBlind) {
  for (const char* letter : {"H", "h"}) {
    std::unique_ptr<MessageBase> base;
    // The parentheses join the number and the path into a std::string first; without them two
    // character pointers would be added, which does not compile.
    ASSERT_TRUE(openMessageBase(test.platform, base, letter + ("001" + scratch.path())));
    ASSERT_TRUE(base);
    base->beginNewMessage();
    base->writeLine("x");
    EXPECT_EQ(base->saveNewMessage().code(), 0);
    EXPECT_TRUE(closeMessageBase(base));
    EXPECT_FALSE(base);
    EXPECT_FALSE(closeMessageBase(base));
  }
  EXPECT_EQ(testing::infoOf(scratch.read("msginfo.bbs")).highMsg, 2);
}

TEST_F(MessageBaseTest, UnknownLetterOrEmptyIdentifierCreatesNothing) {
  for (const char* id : {"X001", "", "1001", " 001"}) {
    SCOPED_TRACE(id);
    std::unique_ptr<MessageBase> base;
    EXPECT_FALSE(openMessageBase(test.platform, base, id + scratch.path()));
    EXPECT_FALSE(base);
  }
  EXPECT_TRUE(snapshot(scratch.path()).empty());
}

TEST_F(MessageBaseTest, FailedOpenLeavesTheReferenceEmpty) {
  ASSERT_TRUE(fixtures::writeHudsonBase(scratch.path(), {{1}}));
  std::filesystem::remove(scratch.file("msgtxt.bbs"));
  const auto before = snapshot(scratch.path());

  testing::ScratchDir other;
  std::unique_ptr<MessageBase> base;
  // The reference holds an open store when the failing open runs, so the check below shows that a
  // failure empties it instead of leaving the earlier store in place.
  ASSERT_TRUE(openMessageBase(test.platform, base, "H001" + other.path()));
  EXPECT_FALSE(openMessageBase(test.platform, base, "H001" + scratch.path()));
  EXPECT_FALSE(base);
  EXPECT_FALSE(closeMessageBase(base));
  // With msgtxt.bbs gone, the open must fail without making it anew or touching the other files.
  EXPECT_EQ(snapshot(scratch.path()), before);
}

TEST_F(MessageBaseTest, SharedDefaultBodies) {
  ASSERT_TRUE(fixtures::writeHudsonBase(
      scratch.path(), {{1, "A", "B", "kludges", "\x01MSGID: 1\r\x01PID: x\rText\r"},
                       {1, "A", "B", "only kludges", "\x01MSGID: 2\r\x01PID: y\r"},
                       {2, "A", "B", "other board", ""}}));
  std::unique_ptr<MessageBase> base;
  ASSERT_TRUE(openMessageBase(test.platform, base, "H001" + scratch.path()));
  MessageBase& store = *base;

  store.seekFirst(1);
  store.readHeader();
  store.loadText();
  EXPECT_EQ(store.readTextLine(79), "Text");

  store.seekNext();
  store.readHeader();
  store.loadText();
  EXPECT_EQ(store.readTextLine(79), "");  // nothing but control lines
  EXPECT_TRUE(store.endOfText());

  EXPECT_EQ(store.getDisplayNumber(), 2);
  EXPECT_EQ(store.getNextReply(), 0);
  store.setNextReply(9);
  // The default setter keeps nothing, so the 9 is lost and the getter still gives 0.
  EXPECT_EQ(store.getNextReply(), 0);
  // The highest number belongs to board 2; board 1's highest is 2.
  EXPECT_EQ(store.getHighActiveNumber(), 2);

  store.beginNewMessage();
  store.writeKludge("\x01PID: Kelto 1.03");
  ASSERT_EQ(store.saveNewMessage().code(), 0);
  // The three messages above take one 256-byte record each, so the new text starts at 3 * 256 =
  // 768. Its first byte is the length, 0x11 = 17: the control byte, 15 characters and the CR.
  EXPECT_EQ(scratch.read("msgtxt.bbs").substr(3 * 256, 18), "\x11\x01PID: Kelto 1.03\r");
  EXPECT_TRUE(closeMessageBase(base));
}

}  // namespace
}  // namespace kelto
