// The Hudson base shared with other processes: nodes posting at once into a
// base that does not exist yet, and programs holding either lock byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fixtures/hudson_base.h"
#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_test_util.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"
#include "platform/testing/test_platform.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::headerAt;
using testing::infoOf;
using testing::snapshot;

constexpr int kPosters = 8;
constexpr int kMessagesEach = 50;

std::string bodyOf(const std::string& poster, int message) {
  return "poster " + poster + " message " + std::to_string(message) + "\r";
}

// args: directory, poster id, start file. Starts when the start file
// appears, so that all posters meet the missing base together. Each message
// goes through its own open, as separate runs of Kelto on the nodes would
// post them; boards alternate.
KELTO_CHILD(hudson_poster) {
  for (int i = 0; i < 60000 && access(args[2].c_str(), F_OK) != 0; ++i) usleep(1000);
  PosixFiles files;
  PosixSystem system;
  const int poster = std::stoi(args[1]);
  for (int i = 0; i < kMessagesEach; ++i) {
    auto base = HudsonBase::create(files, system);
    base->setAreaPath(testing::areaPath(1 + poster % 2, args[0]));
    if (base->open().code() != 0) return 2;
    base->setMailType(MailType::kLocal);
    base->beginNewMessage();
    base->writeText(bodyOf(args[1], i));
    base->setSubject(args[1] + "/" + std::to_string(i));
    if (base->saveNewMessage().code() != 0) return 3;
    if (base->close().code() != 0) return 4;
  }
  return 0;
}

// args: info file, lock offset, ready file, release file. Holds one byte of
// MSGINFO.BBS (as another program does) until told to let go.
KELTO_CHILD(hudson_lock_holder) {
  PosixFiles files;
  const Result<FileHandle> info = files.open(args[0], kModeReadWriteDenyNone);
  if (!info.ok()) return 2;
  if (!files.lock(*info, std::stoul(args[1]), 1).ok()) return 3;
  std::FILE* ready = std::fopen(args[2].c_str(), "w");
  if (!ready) return 4;
  std::fclose(ready);
  for (int i = 0; i < 6000 && access(args[3].c_str(), F_OK) != 0; ++i) usleep(10000);
  return 0;
}

// args: directory, ready file. Plays a node half-way through a save: holds
// byte 406 while MSGHDR.BBS is a record ahead of the indexes, then adds the
// index records and lets go.
KELTO_CHILD(hudson_half_save) {
  PosixFiles files;
  const Result<FileHandle> info = files.open(args[0] + "msginfo.bbs", kModeReadWriteDenyNone);
  if (!info.ok() || !files.lock(*info, 406, 1).ok()) return 2;
  std::FILE* header = std::fopen((args[0] + "msghdr.bbs").c_str(), "ab");
  std::fwrite(std::string(187, '\0').data(), 1, 187, header);
  std::fclose(header);
  std::FILE* ready = std::fopen(args[1].c_str(), "w");
  std::fclose(ready);
  usleep(400000);
  std::FILE* index = std::fopen((args[0] + "msgidx.bbs").c_str(), "ab");
  std::fwrite(std::string(3, '\0').data(), 1, 3, index);
  std::fclose(index);
  std::FILE* to = std::fopen((args[0] + "msgtoidx.bbs").c_str(), "ab");
  std::fwrite(std::string(36, '\0').data(), 1, 36, to);
  std::fclose(to);
  return files.unlock(*info, 406, 1).ok() ? 0 : 3;
}

void waitForFile(const std::string& path) {
  for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i) usleep(10000);
}

TEST(HudsonProcessTest, EightNodesPostingAtOnceIntoANewBaseLoseNothing) {
  testing::ScratchDir scratch;
  const std::string dir = scratch.path() + "base/";
  const std::string start = scratch.path() + "start.flag";
  std::vector<pid_t> children;
  for (int p = 0; p < kPosters; ++p) {
    children.push_back(testing::spawnChild("hudson_poster", {dir, std::to_string(p), start}));
  }
  usleep(100000);  // let every poster reach its wait
  std::FILE* flag = std::fopen(start.c_str(), "w");
  std::fclose(flag);
  for (pid_t child : children) EXPECT_EQ(testing::waitChild(child), 0);

  auto files = snapshot(dir);
  const std::string& headers = files["msghdr.bbs"];
  const size_t count = kPosters * kMessagesEach;
  ASSERT_EQ(headers.size(), count * 187);
  ASSERT_EQ(files["msgidx.bbs"].size(), count * 3);
  ASSERT_EQ(files["msgtoidx.bbs"].size(), count * 36);

  std::set<int> numbers;
  std::set<std::string> subjects;
  int perBoard[3] = {0, 0, 0};
  const std::string& text = files["msgtxt.bbs"];
  for (size_t i = 0; i < count; ++i) {
    const hudson::HudsonHeader header = headerAt(headers, i);
    numbers.insert(header.msgNum);
    subjects.insert(header.subject.str());
    ASSERT_TRUE(header.board == 1 || header.board == 2);
    ++perBoard[header.board];
    // Index entry and text belong to this very header.
    EXPECT_EQ(testing::u16At(files["msgidx.bbs"], i * 3), header.msgNum);
    ASSERT_LE((header.startBlock + 1u) * 256, text.size());
    const std::string body = text.substr(header.startBlock * 256 + 1,
                                         static_cast<uint8_t>(text[header.startBlock * 256]));
    const size_t slash = header.subject.view().find('/');
    EXPECT_EQ(body, bodyOf(header.subject.str().substr(0, slash),
                           std::stoi(header.subject.str().substr(slash + 1))));
  }
  EXPECT_EQ(numbers.size(), count);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), static_cast<int>(count));
  EXPECT_EQ(subjects.size(), count);

  const hudson::HudsonInfo info = infoOf(files["msginfo.bbs"]);
  EXPECT_EQ(info.highMsg, count);
  EXPECT_EQ(info.totalMsgs, count);
  EXPECT_EQ(info.boardCounts[0], perBoard[1]);
  EXPECT_EQ(info.boardCounts[1], perBoard[2]);
}

// Another program holding byte 406 or byte 407 keeps Kelto out until the
// wait is over (the test's clock makes the 150 waits of 100 ms instant).
TEST(HudsonProcessTest, EitherLockByteHeldElsewhereGivesFiveAndWritesNothing) {
  for (int offset : {406, 407}) {
    SCOPED_TRACE(offset);
    testing::ScratchDir scratch;
    testing::TestPlatform test;
    auto base = testing::openBase(test.files, test.system, 1, scratch.path());
    ASSERT_EQ(testing::postLocal(*base, "All", "before", "x\r").code(), 0);
    const auto before = snapshot(scratch.path());

    const std::string ready = scratch.path() + "ready.flag";
    const std::string release = scratch.path() + "release.flag";
    const pid_t holder =
        testing::spawnChild("hudson_lock_holder",
                            {scratch.file("msginfo.bbs"), std::to_string(offset), ready, release});
    waitForFile(ready);
    std::filesystem::remove(ready);

    const uint64_t sleptBefore = test.system.sleptMs();
    EXPECT_EQ(testing::postLocal(*base, "All", "held", "y\r").code(), hudson::kLockFailed);
    EXPECT_EQ(test.system.sleptMs() - sleptBefore, 150u * 100);
    EXPECT_EQ(snapshot(scratch.path()), before);

    std::FILE* flag = std::fopen(release.c_str(), "w");
    std::fclose(flag);
    EXPECT_EQ(testing::waitChild(holder), 0);
    std::filesystem::remove(release);
    EXPECT_EQ(testing::postLocal(*base, "All", "after", "z\r").code(), 0);
    EXPECT_EQ(base->getMsgNumber(), 2);
  }
}

// A base that another node is appending to looks, for a moment, as a killed
// save leaves it: it opens, and the save waits for that node's lock and
// then finds nothing to mend.
TEST(HudsonProcessTest, BaseCaughtHalfWayThroughAnotherSaveIsNotMendedUnderIt) {
  testing::ScratchDir scratch;
  ASSERT_TRUE(fixtures::writeHudsonBase(scratch.path(), {{1}, {1}}));
  const std::string ready = scratch.path() + "ready.flag";
  const pid_t node = testing::spawnChild("hudson_half_save", {scratch.path(), ready});
  waitForFile(ready);
  PosixFiles files;
  PosixSystem system;
  auto base = HudsonBase::create(files, system);
  base->setAreaPath(testing::areaPath(1, scratch.path()));
  EXPECT_EQ(base->checkFiles(), 2);
  ASSERT_EQ(base->open().code(), 0);
  ASSERT_EQ(testing::postLocal(*base, "All", "mine", "x\r").code(), 0);
  EXPECT_EQ(testing::waitChild(node), 0);
  EXPECT_EQ(base->getMsgNumber(), 3);
  EXPECT_EQ(base->mendNote(), "");
  EXPECT_EQ(snapshot(scratch.path())["msghdr.bbs"].size(), 4 * 187u);  // the node's record kept
}

}  // namespace
}  // namespace kelto
