// keltomsg opens every base read-only, writes nothing into it, and holds
// the base's lock shared while it reads.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fido_msg.h"
#include "fixtures/hudson_base.h"
#include "fixtures/jam_area.h"
#include "keltomsg/keltomsg_harness.h"
#include "msgbase/message_base.h"
#include "platform/testing/faulty_files.h"

namespace kelto::testing {
namespace {

// The files as the real ones, with every open's mode noted.
class ModeRecordingFiles : public FilesWrapper {
 public:
  using FilesWrapper::FilesWrapper;
  // One entry for each open, in the order of the calls.
  std::vector<uint8_t> modes;

  Result<FileHandle> open(std::string_view path, uint8_t mode) override {
    // Noted before the call is passed on, so an open that fails is recorded as well.
    modes.push_back(mode);
    return FilesWrapper::open(path, mode);
  }
  Result<FileHandle> openInPlace(std::string_view path) override {
    // This call takes no mode, so a read-write one is noted for it. Any use of it by a command
    // then fails the comparison of modes at the end of the test below.
    modes.push_back(kModeReadWriteDenyNone);
    return FilesWrapper::openInPlace(path);
  }
};

TEST(ReadOnly, NoCommandWritesAnythingIntoAnyStore) {
  KeltomsgHarness h;
  ASSERT_TRUE(fixtures::writeHudsonBase(h.dir("mb"), {{1}, {1, "Sam", "Joe", "Two", "Hi\r"}}));
  ASSERT_TRUE(fixtures::writeJamArea(h.dir("jam") + "AREA", fixtures::buildJamArea({{}, {}})));
  ASSERT_TRUE(fixtures::writeFidoMessages(h.dir("net"), {{.number = 1}, {.number = 2}}));
  // A damaged base too: nothing mends it either.
  fixtures::HudsonFiles damaged = fixtures::buildHudsonBase({{1}});
  // Three bytes of a header cut short, damage that check reports, which gives a command something
  // it might be tempted to mend.
  damaged.headers += "cut";
  ASSERT_TRUE(fixtures::writeHudsonFiles(h.dir("bad"), damaged));

  // The recorder wraps the harness's own files, so each call is seen twice: the modes are noted
  // here and the operations are counted underneath.
  ModeRecordingFiles files(h.test.files);
  Platform platform{files, h.test.system, h.test.screen, h.test.keyboard};
  testing::RecordingOutput out, err;
  for (const std::string& area : {"H001" + h.dir("mb"), "J" + h.dir("jam") + "AREA",
                                  "F" + h.dir("net"), "H001" + h.dir("bad")}) {
    for (const std::vector<std::string>& words : {std::vector<std::string>{"list", area},
                                                  {"show", area, "last"},
                                                  {"show", area, "1"},
                                                  {"--json", "show", area, "2"},
                                                  {"check", area}}) {
      // The exit codes are left unchecked on purpose. Some of these runs have to fail, such as
      // showing message 2 of the damaged base, which holds one message, and a failing run must not
      // write either.
      runKeltomsg(platform, out, err, words);
    }
  }
  runKeltomsg(platform, out, err, {"boards", h.dir("mb")});
  for (FileOp op : {FileOp::kCreate, FileOp::kCreateNew, FileOp::kOpenAppend, FileOp::kCreateUnique,
                    FileOp::kWrite, FileOp::kTruncate, FileOp::kCommit, FileOp::kRemove,
                    FileOp::kRename, FileOp::kMakeDirectory}) {
    EXPECT_EQ(h.test.files.calls(op), 0) << static_cast<int>(op);
  }
  // Without this the loop below would pass even if no file had been opened through the recorder.
  ASSERT_FALSE(files.modes.empty());
  for (uint8_t mode : files.modes) EXPECT_EQ(mode, kModeReadDenyNone);
}

// Opens the area read-only and takes its lock, as keltomsg does.
std::unique_ptr<MessageBase> readerHoldingTheLock(Platform& platform, const std::string& areaId) {
  // The first letter picks the kind of store and the rest is its path: "H001/mb/" gives 'H' and
  // "001/mb/".
  std::unique_ptr<MessageBase> base = createMessageBase(platform, areaId[0]);
  base->setAreaPath(ShortText(areaId.substr(1)));
  // A failed open or lock gives nullptr, and the base is destroyed on return.
  if (!base->openReadOnly().ok() || !base->lockBase()) return nullptr;
  return base;
}

TEST(ReadOnly, TheSharedLockKeepsWritersOutButNotOtherReaders) {
  KeltomsgHarness h;
  ASSERT_TRUE(fixtures::writeHudsonBase(h.dir("mb"), {{1}}));
  ASSERT_TRUE(fixtures::writeJamArea(h.dir("jam") + "AREA", fixtures::buildJamArea({{}})));
  for (const std::string& area : {"H001" + h.dir("mb"), "J" + h.dir("jam") + "AREA"}) {
    SCOPED_TRACE(area);
    // Opened first: opening checks the base under the lock too.
    std::unique_ptr<MessageBase> writer;
    ASSERT_TRUE(openMessageBase(h.test.platform, writer, ShortText(area)));
    std::unique_ptr<MessageBase> reader = readerHoldingTheLock(h.test.platform, area);
    ASSERT_NE(reader, nullptr);
    // This second reader is a temporary, gone at the end of the statement. Only the lock of the
    // first reader is left to stop the writer.
    EXPECT_NE(readerHoldingTheLock(h.test.platform, area), nullptr);

    writer->beginNewMessage();
    writer->setTo("Sam");
    writer->writeLine("Hi");
    EXPECT_EQ(writer->saveNewMessage().code(), 5);  // the lock stayed held

    EXPECT_TRUE(reader->unlockBase());
    // The message is not composed again: a save refused because of the lock keeps it, and the same
    // call succeeds once the reader lets go.
    EXPECT_TRUE(writer->saveNewMessage().ok());
  }
}

TEST(ReadOnly, WhatWouldChangeAStoreIsRefused) {
  KeltomsgHarness h;
  ASSERT_TRUE(fixtures::writeHudsonBase(h.dir("mb"), {{1}}));
  ASSERT_TRUE(fixtures::writeJamArea(h.dir("jam") + "AREA", fixtures::buildJamArea({{}})));
  ASSERT_TRUE(fixtures::writeFidoMessages(h.dir("net"), {{.number = 1}}));
  for (const std::string& area :
       {"H001" + h.dir("mb"), "J" + h.dir("jam") + "AREA", "F" + h.dir("net")}) {
    SCOPED_TRACE(area);
    std::unique_ptr<MessageBase> base = createMessageBase(h.test.platform, area[0]);
    base->setAreaPath(ShortText(area.substr(1)));
    ASSERT_TRUE(base->openReadOnly().ok());
    // A message is made current and its header read first, so that the changes below have
    // something to act on.
    base->seekFirst(1);
    base->readHeader();
    base->setReceived(true);
    base->rewriteHeader();
    base->deleteMessage();
    base->setLastRead(3, 1);
    base->beginNewMessage();
    base->writeLine("Hi");
    // Only saving and creating are checked for an answer of their own. The other calls are judged
    // by the operation counts after the loop.
    EXPECT_FALSE(base->saveNewMessage().ok());
    EXPECT_FALSE(base->createBase(0, 0).ok());
    // The base is gone before the operations are counted, so a write made while closing would show
    // up too.
    base.reset();
  }
  for (FileOp op : {FileOp::kCreate, FileOp::kCreateNew, FileOp::kCreateUnique, FileOp::kWrite,
                    FileOp::kTruncate, FileOp::kRemove, FileOp::kRename}) {
    EXPECT_EQ(h.test.files.calls(op), 0) << static_cast<int>(op);
  }
}

}  // namespace
}  // namespace kelto::testing
