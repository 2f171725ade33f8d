// The buffered file under failures injected below it, and the number of
// block transfers it makes.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_platform.h"
#include "shared/buffered_file.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FileOp;
using testing::ScratchDir;
using testing::TestPlatform;

// One name serves the DOS path, the injected faults and the scratch directory. They meet in the
// same file because C: is mapped to dir_.
constexpr const char* kName = "00000007.MSG";

class BufferedFileFaultsTest : public ::testing::Test {
 protected:
  BufferedFileFaultsTest() { test_.system.setEnv("KELTO_DRIVE_C", dir_.path()); }

  // A failed seek skips the write, so false can come from either step. The length goes through
  // uint16_t, which limits bytes to 65535.
  static bool writeAt(BufferedFile& file, int32_t at, std::string_view bytes) {
    return file.seekTo(at) && file.writeBytes(bytes.data(), static_cast<uint16_t>(bytes.size()));
  }

  ScratchDir dir_;
  TestPlatform test_;
  const std::string path_ = std::string("C:\\") + kName;
};

struct Fault {
  FileOp op;
  uint16_t code;
};
// Writing a window back takes a seek and then a write, and the tests below let it fail at both
// steps.
constexpr Fault kWriteBackFaults[] = {
    {FileOp::kSeek, errc::kInvalidHandle},
    {FileOp::kWrite, errc::kDiskFull},
    {FileOp::kWrite, errc::kAccessDenied},  // refused on every one of its tries
};

TEST_F(BufferedFileFaultsTest, FailedWriteBackOnCloseKeepsTheDataAndTheFileOpen) {
  for (const Fault& fault : kWriteBackFaults) {
    BufferedFile file(test_.files, 4000);
    ASSERT_TRUE(file.openFile(path_, ModeReadWriteDenyNone));
    // 300 bytes fit the 4000-byte window, so nothing has to reach the disk before closeFile, and
    // the fault shows up there.
    const std::string text(300, 'm');
    ASSERT_TRUE(writeAt(file, 0, text));
    test_.files.failAlways(fault.op, kName, fault.code);
    EXPECT_FALSE(file.closeFile());
    EXPECT_EQ(file.errorCode(), fault.code);
    EXPECT_TRUE(file.isOpen());
    EXPECT_TRUE(file.isDirty());
    // Until the write succeeds the buffer holds the only copy of the data. A second failing close
    // must not drop it either, so that a close after the fault is gone can still store it.
    EXPECT_FALSE(file.closeFile());  // still failing: still kept
    test_.files.clearFaults();
    EXPECT_TRUE(file.closeFile());
    EXPECT_EQ(dir_.read(kName), text);
    EXPECT_FALSE(file.isOpen());
  }
}

TEST_F(BufferedFileFaultsTest, FailedWriteBackOnAWindowMoveKeepsTheWindow) {
  for (const Fault& fault : kWriteBackFaults) {
    BufferedFile file(test_.files, 16);
    ASSERT_TRUE(file.openFile(path_, ModeReadWriteDenyNone));
    ASSERT_TRUE(writeAt(file, 0, "0123456789"));
    test_.files.failAlways(fault.op, kName, fault.code);
    // Offset 100 lies outside the 16-byte window, so the ten unsaved bytes must be written before
    // the window can move.
    EXPECT_FALSE(file.seekTo(100));
    EXPECT_EQ(file.errorCode(), fault.code);
    // A write that needs the window moved fails the same way, having stored
    // the part that fitted.
    EXPECT_FALSE(writeAt(file, 8, "abcdefghij"));
    EXPECT_EQ(file.errorCode(), fault.code);
    test_.files.clearFaults();
    EXPECT_TRUE(file.seekTo(100));
    EXPECT_TRUE(file.closeFile());
    // The write at 8 replaced 8 and 9 and filled the window with abcdefgh, 8 + 8 = 16 bytes; i and
    // j had no room. Seeking to 100 without writing there does not lengthen the file.
    EXPECT_EQ(dir_.read(kName), "01234567abcdefgh");
    // Lets the next fault start without a file from this round.
    ASSERT_EQ(unlink(dir_.file(kName).c_str()), 0);
  }
}

TEST_F(BufferedFileFaultsTest, PartlyWrittenBackWindowIsWrittenWholeOnTheNextTry) {
  BufferedFile file(test_.files, 4000);
  ASSERT_TRUE(file.openFile(path_, ModeReadWriteDenyNone));
  const std::string text(1000, 't');
  ASSERT_TRUE(writeAt(file, 0, text));
  test_.files.diskFullAfter(kName, 600);
  EXPECT_FALSE(file.closeFile());
  EXPECT_EQ(file.errorCode(), errc::kDiskFull);
  // The first 600 of 1000 bytes arrived before the disk was full. The whole window still counts as
  // unsaved, and the next close writes it from its start, putting the same bytes in the same
  // place.
  EXPECT_EQ(dir_.read(kName).size(), 600u);
  test_.files.clearFaults();
  EXPECT_TRUE(file.closeFile());
  EXPECT_EQ(dir_.read(kName), text);
}

TEST_F(BufferedFileFaultsTest, FailedLoadEndsTheRead) {
  dir_.write(kName, std::string(100, 'r'));
  BufferedFile file(test_.files, 16);
  ASSERT_TRUE(file.openFile(path_, ModeReadDenyNone));
  test_.files.failAlways(FileOp::kRead, kName, errc::kGeneralFailure);
  char buffer[10];
  // Starts at a value that neither read should give, so the 0 below must have been set by the
  // failing call.
  uint16_t got = 99;
  EXPECT_FALSE(file.readBytes(buffer, 10, got));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(file.errorCode(), errc::kGeneralFailure);
  test_.files.clearFaults();
  EXPECT_TRUE(file.readBytes(buffer, 10, got));
  EXPECT_EQ(got, 10);
}

TEST_F(BufferedFileFaultsTest, FailedCreateOrOpenLeavesItClosed) {
  test_.files.failAlways(FileOp::kCreateNew, kName, errc::kWriteProtected);
  BufferedFile file(test_.files, 4000);
  EXPECT_FALSE(file.openFile(path_, ModeReadWriteDenyNone));
  EXPECT_EQ(file.errorCode(), errc::kWriteProtected);
  EXPECT_FALSE(file.isOpen());
  test_.files.clearFaults();

  // With the file present, openFile has to open it and not create it, which brings the other fault
  // into play.
  dir_.write(kName, "x");
  test_.files.failAlways(FileOp::kOpen, kName, errc::kAccessDenied);
  EXPECT_FALSE(file.openFile(path_, ModeReadWriteDenyNone));
  EXPECT_EQ(file.errorCode(), errc::kAccessDenied);
  // A refused open is tried shareRetryCount times in all before the error is reported.
  EXPECT_EQ(test_.files.calls(FileOp::kOpen, kName), shareRetryCount);
  test_.files.clearFaults();
  EXPECT_TRUE(file.openFile(path_, ModeReadWriteDenyNone));  // still usable
}

// How the netmail directory writes a message: the header field by field,
// the text a character at a time, then a header field patched.
void writeMessage(BufferedFile& file, size_t textLength) {
  // 95 writes of two bytes at offsets 0 to 188 fill the 190-byte header.
  for (int32_t at = 0; at < 190; at += 2) ASSERT_TRUE(file.seekTo(at) && file.writeBytes("hh", 2));
  for (size_t i = 0; i < textLength; ++i) ASSERT_TRUE(file.writeBytes("t", 1));
  // The empty literal still has its terminating zero byte, and that single byte is what ends the
  // text.
  ASSERT_TRUE(file.writeBytes("", 1));
  ASSERT_TRUE(file.seekTo(166) && file.writeBytes("\x05\x00", 2));
  ASSERT_TRUE(file.closeFile());
}

TEST_F(BufferedFileFaultsTest, SmallPiecesReachTheFileInWholeBlocks) {
  // A 3 KB message fits one window. A 10000-byte text takes three windows,
  // and patching the header afterwards loads and writes back the first one.
  const struct {
    size_t textLength;
    int maxWrites;
    int reads;
  } cases[] = {{3 * 1024, 2, 0}, {10000, 4, 1}};
  for (const auto& c : cases) {
    // In the first round there is no file to remove, so ENOENT is accepted.
    ASSERT_EQ(unlink(dir_.file(kName).c_str()) == 0 || errno == ENOENT, true);
    BufferedFile file(test_.files, 4000);
    ASSERT_TRUE(file.openFile(path_, ModeReadWriteDenyNone));
    // The counters run on from one case to the next, so the checks below use differences from this
    // point.
    const int writes = test_.files.calls(FileOp::kWrite, kName);
    const int reads = test_.files.calls(FileOp::kRead, kName);
    writeMessage(file, c.textLength);
    EXPECT_GE(test_.files.calls(FileOp::kWrite, kName) - writes, 1);
    // The long message has 190 + 10000 + 1 = 10191 bytes, which is three windows of 4000. Going
    // back to offset 166 writes the third and loads the first, and closing writes the first again:
    // four writes and one read. The short one has 3263 bytes and stays in one window.
    EXPECT_LE(test_.files.calls(FileOp::kWrite, kName) - writes, c.maxWrites) << c.textLength;
    EXPECT_EQ(test_.files.calls(FileOp::kRead, kName) - reads, c.reads);
    std::string bytes = dir_.read(kName);
    ASSERT_EQ(bytes.size(), 190 + c.textLength + 1);
    // The length 4 is given because a string built from the bare literal would stop before the
    // zero byte. The two h's show that the patch left the field before it alone.
    EXPECT_EQ(bytes.substr(164, 4), std::string("hh\x05\x00", 4));
    EXPECT_EQ(bytes.substr(190, 3), "ttt");
  }
}

}  // namespace
}  // namespace kelto
