// What a killed save leaves in a Hudson base, and how the next save mends
// it; counters that must not wrap; when the files are committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/hudson_base.h"
#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_test_util.h"
#include "msgbase/killed_save.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FileOp;
using testing::headerAt;
using testing::infoOf;
using testing::openBase;
using testing::snapshot;

using Files = std::map<std::string, std::string>;

void writeFiles(const std::string& dir, const Files& files) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : files) std::ofstream(dir + name, std::ios::binary) << bytes;
}

Status postEcho(HudsonBase& base, const std::string& body) {
  base.setMailType(MailType::kEcho);
  base.beginNewMessage();
  base.setEchoed(true);
  base.writeText(body);
  base.setTo("All");
  return base.saveNewMessage();
}

class HudsonMendTest : public ::testing::Test {
 protected:
  testing::ScratchDir scratch;
  testing::TestPlatform test;
};

// A save of echomail #3 into a base of two messages, stopped after each of
// its writes in turn (the files it had written so far as the complete save
// left them, the others as before), and a save of the old order that wrote
// its records before its text. The next save mends, takes the right number
// and says what it did.
TEST_F(HudsonMendTest, NextSaveMendsWhatAKilledSaveLeft) {
  const std::string dir = scratch.path() + "base/";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {1}}));
  std::ofstream(dir + "echomail.bbs", std::ios::binary) << std::string("\x01\x00", 2);
  const Files before = snapshot(dir);
  {
    auto base = openBase(test.files, test.system, 1, dir);
    ASSERT_EQ(postEcho(*base, std::string(300, 'e')).code(), 0);
  }
  const Files after = snapshot(dir);

  struct Case {
    const char* what;
    std::vector<const char*> written;  // files as the save left them
    int number;                        // of the next message
    const char* note;
  };
  const Case cases[] = {
      {"nothing written", {}, 3, ""},
      {"text", {"msgtxt.bbs"}, 3, ""},
      {"header",
       {"msgtxt.bbs", "msghdr.bbs"},
       4,
       "Mended msg base: rebuilt the index records of msg #3 from its header; counted msg #3 "
       "that an interrupted save had left uncounted and listed it in ECHOMAIL.BBS"},
      {"addressee entry",
       {"msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs"},
       4,
       "Mended msg base: rebuilt the index records of msg #3 from its header; counted msg #3 "
       "that an interrupted save had left uncounted and listed it in ECHOMAIL.BBS"},
      {"index entry",
       {"msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs"},
       4,
       "Mended msg base: counted msg #3 that an interrupted save had left uncounted and listed "
       "it in ECHOMAIL.BBS"},
      {"export entry",
       {"msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs", "echomail.bbs"},
       4,
       "Mended msg base: counted msg #3 that an interrupted save had left uncounted"},
      {"records of the old order, without their text",
       {"msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs"},
       3,
       "Mended msg base: dropped 1 header whose text was missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files left = before;
    for (const char* name : c.written) left[name] = after.at(name);
    writeFiles(dir, left);

    auto base = openBase(test.files, test.system, 1, dir);
    ASSERT_EQ(postEcho(*base, "next\r").code(), 0);
    EXPECT_EQ(base->getMsgNumber(), c.number);
    EXPECT_EQ(base->mendNote(), c.note);
    EXPECT_EQ(base->checkFiles(), 0);

    const Files mended = snapshot(dir);
    const hudson::HudsonInfo info = infoOf(mended.at("msginfo.bbs"));
    const size_t headers = mended.at("msghdr.bbs").size() / hudson::kHeaderSize;
    EXPECT_EQ(info.highMsg, c.number);
    EXPECT_EQ(info.totalMsgs, headers);
    EXPECT_EQ(info.boardCounts[0], headers);
    const hudson::HudsonHeader newest = headerAt(mended.at("msghdr.bbs"), headers - 1);
    EXPECT_EQ(newest.msgNum, c.number);
    EXPECT_LE((newest.startBlock + newest.numBlocks) * hudson::kTextBlockSize,
              mended.at("msgtxt.bbs").size());
    // Every counted echomail message is listed once for export.
    std::string expectedList("\x01\x00", 2);
    for (size_t index = 2; index < headers; ++index) {
      expectedList += static_cast<char>(index);
      expectedList += '\0';
    }
    EXPECT_EQ(mended.at("echomail.bbs"), expectedList);
  }
}

// Sizes no killed save leaves are refused, under the lock too, and the base
// is left as it is.
TEST_F(HudsonMendTest, DamageNoKilledSaveLeavesIsStillRefused) {
  const struct {
    const char* what;
    const char* file;
    size_t size;
  } cases[] = {
      {"index two records short", "msgidx.bbs", 0},
      {"addressee index ahead of the headers", "msgtoidx.bbs", 3 * 36},
      {"index ahead of the addressee index", "msgtoidx.bbs", 36},
      {"headers two records ahead", "msghdr.bbs", 4 * 187},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = scratch.path() + c.what + "/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {1}}));
    auto base = openBase(test.files, test.system, 1, dir);
    std::filesystem::resize_file(dir + c.file, c.size);
    const Files damaged = snapshot(dir);
    EXPECT_EQ(testing::postLocal(*base, "All", "x", "x\r").code(), hudson::kInconsistent);
    EXPECT_EQ(snapshot(dir), damaged);
    Status opened;
    openBase(test.files, test.system, 1, dir, &opened);
    EXPECT_EQ(opened.code(), hudson::kInconsistent);
  }
}

// A count of 65535 would wrap to 0 and show the board empty: the save is
// refused with 5003 and changes nothing; other boards still take messages.
TEST_F(HudsonMendTest, FullCountersRefuseTheSaveInsteadOfWrapping) {
  const struct {
    const char* what;
    size_t offset;  // of the count in MSGINFO.BBS
    int board;
    uint16_t code;
  } cases[] = {
      {"total", 4, 1, hudson::kCounterFull},
      {"board count", 4 + 2 * 7, 7, hudson::kCounterFull},
      {"another board's count", 4 + 2 * 7, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = scratch.path() + c.what + "/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}}));
    std::string info = snapshot(dir)["msginfo.bbs"];
    info[c.offset] = '\xFF';
    info[c.offset + 1] = '\xFF';
    std::ofstream(dir + "msginfo.bbs", std::ios::binary) << info;
    auto base = openBase(test.files, test.system, c.board, dir);
    const Files full = snapshot(dir);
    EXPECT_EQ(testing::postLocal(*base, "All", "x", "x\r").code(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(snapshot(dir), full);
    }
  }
}

// Each file a save writes is committed once, none that it only reads, and
// none while the lock is held: the commits come after the lock is given
// back, also when the caller held it over several saves.
TEST_F(HudsonMendTest, CommitsFollowTheUnlockOncePerFileWritten) {
  for (bool callersLock : {false, true}) {
    SCOPED_TRACE(callersLock ? "caller's lock" : "save's own lock");
    const std::string dir = scratch.path() + (callersLock ? "held/" : "own/");
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}}));
    auto base = openBase(test.files, test.system, 1, dir);
    const testing::CommitSummary summary = testing::summarizeCommits(
        testing::callsOf(test.files,
                         [&] {
                           if (callersLock) {
                             ASSERT_TRUE(base->lockBase());
                           }
                           ASSERT_EQ(postEcho(*base, "one\r").code(), 0);
                           if (callersLock) {
                             ASSERT_EQ(postEcho(*base, "two\r").code(), 0);
                             ASSERT_TRUE(base->unlockBase());
                           }
                         }),
        "msginfo.bbs");
    EXPECT_EQ(summary.written,
              (std::set<std::string>{"echomail.bbs", "msghdr.bbs", "msgidx.bbs", "msginfo.bbs",
                                     "msgtoidx.bbs", "msgtxt.bbs"}));
    EXPECT_EQ(summary.committed,
              std::multiset<std::string>(summary.written.begin(), summary.written.end()));
    EXPECT_TRUE(summary.committedUnderLock.empty());
  }
}

}  // namespace
}  // namespace kelto
