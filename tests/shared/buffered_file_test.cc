/*
 * Drives BufferedFile against real files in a scratch directory and compares what reads return
 * with what is on disk. The class holds one window of the file in a buffer whose size the
 * constructor takes; a write changes the window and reaches the disk when the window moves or the
 * file is closed. The tests therefore look at the disk after closeFile, and use small buffers
 * where the window has to move. The last test sets random seeks, reads, writes and reopenings
 * against a plain string.
 */
#include "shared/buffered_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <random>
#include <string>

#include "platform/posix_files.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::ScratchDir;

// A test body declares its BufferedFile as a local, so it is destroyed before files_, which it
// works through, and before the scratch directory.
class BufferedFileTest : public ::testing::Test {
 protected:
  std::string path(const char* name = "00000001.MSG") const { return dir_.file(name); }

  // Returns just the bytes reported as read, so a short read gives a short string. A caller that
  // must tell a failed read from one at the end of the file passes ok, since both can return an
  // empty string.
  std::string readAt(BufferedFile& file, int32_t at, uint16_t count, bool* ok = nullptr) {
    std::string out(count, '\0');
    // Starts above the counts used here, so a failed seek, or a read that leaves got unset, trips
    // the EXPECT_LE below.
    uint16_t got = 0xFFFF;
    bool result = file.seekTo(at) && file.readBytes(out.data(), count, got);
    if (ok) *ok = result;
    EXPECT_LE(got, count);
    out.resize(got);
    return out;
  }

  // The count handed on has 16 bits, so bytes must be shorter than 65536.
  bool writeAt(BufferedFile& file, int32_t at, std::string_view bytes) {
    return file.seekTo(at) && file.writeBytes(bytes.data(), static_cast<uint16_t>(bytes.size()));
  }

  ScratchDir dir_;
  PosixFiles files_;
};

// openFile creates a missing file but not a missing directory: that gives kPathNotFound and leaves
// the object closed, after which seeks, reads and writes return false.
TEST_F(BufferedFileTest, OpeningAMissingFileCreatesItEmpty) {
  BufferedFile file(files_, 4000);
  ASSERT_TRUE(file.openFile(path(), ModeReadWriteDenyNone));
  EXPECT_TRUE(dir_.exists("00000001.MSG"));
  EXPECT_EQ(file.knownSize(), 0);
  EXPECT_EQ(file.querySize(), 0);
  EXPECT_EQ(file.tell(), 0);
  EXPECT_TRUE(file.closeFile());
  EXPECT_FALSE(file.isOpen());

  BufferedFile nowhere(files_, 4000);
  EXPECT_FALSE(nowhere.openFile(dir_.file("no/such/dir.msg"), ModeReadWriteDenyNone));
  EXPECT_EQ(nowhere.errorCode(), errc::kPathNotFound);
  EXPECT_FALSE(nowhere.isOpen());
  // Starts at 1 to show that a refused read sets the count to 0 instead of leaving the caller's
  // value.
  uint16_t got = 1;
  char byte;
  EXPECT_FALSE(nowhere.seekTo(0));
  EXPECT_FALSE(nowhere.readBytes(&byte, 1, got));
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(nowhere.writeBytes("x", 1));
}

// A failed open does not use up the object: the same one opens the file once it exists, and drops
// it again when the next open fails.
TEST_F(BufferedFileTest, OpeningOnlyAnExistingFileNeverCreatesOne) {
  BufferedFile file(files_, 4000);
  EXPECT_FALSE(file.openExistingFile(path(), ModeReadWriteDenyNone));
  EXPECT_EQ(file.errorCode(), errc::kFileNotFound);
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(dir_.exists("00000001.MSG"));

  dir_.write("00000001.MSG", "stored message");
  ASSERT_TRUE(file.openExistingFile(path(), ModeReadDenyNone));
  EXPECT_EQ(file.knownSize(), 14);
  // The file has 14 bytes and "stored " takes 7 of them, so a request for 20 returns the 7 that
  // are left.
  EXPECT_EQ(readAt(file, 7, 20), "message");

  // Opening another name that is gone closes the first and stays closed.
  EXPECT_FALSE(file.openExistingFile(path("00000002.MSG"), ModeReadDenyNone));
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(dir_.exists("00000002.MSG"));
}

// Both writes lie within the 4000-byte window, so seeking back to 166 does not move it and the
// disk stays untouched until the close.
TEST_F(BufferedFileTest, HeaderFieldRewrittenInsideTheWindow) {
  BufferedFile file(files_, 4000);
  ASSERT_TRUE(file.openFile(path(), ModeReadWriteDenyNone));
  const std::string header(190, 'h');
  ASSERT_TRUE(writeAt(file, 0, header));
  EXPECT_EQ(file.tell(), 190);
  ASSERT_TRUE(writeAt(file, 166, "\x01\x02"));
  EXPECT_EQ(file.tell(), 168);
  EXPECT_EQ(dir_.read("00000001.MSG"), "");  // nothing written before the close
  ASSERT_TRUE(file.closeFile());
  // The second write replaces bytes 166 and 167 and must not end the file at 168, where the
  // position then stands: the header keeps its 190 bytes.
  std::string want = header;
  want[166] = 1;
  want[167] = 2;
  EXPECT_EQ(dir_.read("00000001.MSG"), want);
}

// Meeting the end is a short count with a true result, not an error. With a window of 16 bytes, a
// read of 40 from offset 5 has to be put together from several fills.
TEST_F(BufferedFileTest, ReadsStopAtTheEndOfTheFile) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>('0' + i % 10);
  dir_.write("00000001.MSG", bytes);
  BufferedFile file(files_, 16);
  ASSERT_TRUE(file.openFile(path(), ModeReadDenyNone));
  const struct {
    int32_t at;
    uint16_t count;
    std::string want;
  } cases[] = {
      {97, 10, bytes.substr(97)},   {100, 10, ""}, {150, 5, ""}, {0, 100, bytes},
      {5, 40, bytes.substr(5, 40)}, {99, 1, "9"},  {0, 0, ""},
  };
  // One object serves all the cases, so each starts with the window where the case before left it,
  // and some have to move it backwards.
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(readAt(file, c.at, c.count, &ok), c.want) << c.at << "+" << c.count;
    EXPECT_TRUE(ok);
  }
  EXPECT_TRUE(file.closeFile());
  EXPECT_EQ(dir_.read("00000001.MSG"), bytes);  // reading never writes
}

// 26 bytes from offset 8 end at 34, the new size: two old bytes are replaced and 24 are added.
TEST_F(BufferedFileTest, WritingPastTheEndGrowsTheKnownSize) {
  dir_.write("00000001.MSG", "0123456789");
  BufferedFile file(files_, 16);
  ASSERT_TRUE(file.openFile(path(), ModeReadWriteDenyNone));
  ASSERT_TRUE(writeAt(file, 8, "abcdefghijklmnopqrstuvwxyz"));  // spans three windows
  ASSERT_TRUE(file.seekTo(0));                                  // moves the window: written back
  EXPECT_EQ(file.knownSize(), 34);
  EXPECT_EQ(readAt(file, 0, 40), "01234567abcdefghijklmnopqrstuvwxyz");
  ASSERT_TRUE(file.closeFile());
  EXPECT_EQ(dir_.read("00000001.MSG"), "01234567abcdefghijklmnopqrstuvwxyz");
}

// Offsets 4 to 9 were never written and must read as zeros, before the close and after it. The
// length 14 is passed to std::string because the literal would otherwise end at its first zero
// byte.
TEST_F(BufferedFileTest, GapBeyondTheEndBecomesZeroBytes) {
  BufferedFile file(files_, 4000);
  ASSERT_TRUE(file.openFile(path(), ModeReadWriteDenyNone));
  ASSERT_TRUE(writeAt(file, 0, "head"));
  ASSERT_TRUE(writeAt(file, 10, "tail"));
  EXPECT_EQ(readAt(file, 0, 20), std::string("head\0\0\0\0\0\0tail", 14));
  ASSERT_TRUE(file.closeFile());
  EXPECT_EQ(dir_.read("00000001.MSG"), std::string("head\0\0\0\0\0\0tail", 14));
}

TEST_F(BufferedFileTest, SeekPastTheEndOfAnUnloadedFileKeepsItsBytes) {
  // A fresh window at offset 0 of a non-empty file has loaded nothing; a
  // seek past the end must not make the unloaded bytes part of the window.
  dir_.write("00000001.MSG", std::string(50, 'a'));
  BufferedFile file(files_, 4000);
  ASSERT_TRUE(file.openFile(path(), ModeReadWriteDenyNone));
  // Offset 60 is 10 bytes past the 50 on disk, so the result is 50 old bytes, 10 zeros and the Z.
  ASSERT_TRUE(writeAt(file, 60, "Z"));
  ASSERT_TRUE(file.closeFile());
  EXPECT_EQ(dir_.read("00000001.MSG"), std::string(50, 'a') + std::string(10, '\0') + "Z");
}

TEST_F(BufferedFileTest, FileCutUnderneathEndsReadsAndWrites) {
  dir_.write("00000001.MSG", std::string(5000, 'a'));
  BufferedFile file(files_, 100);
  ASSERT_TRUE(file.openFile(path(), ModeReadWriteDenyNone));
  EXPECT_EQ(readAt(file, 0, 10), std::string(10, 'a'));
  ASSERT_EQ(truncate(path().c_str(), 150), 0);  // another program cuts the file

  // Inside the loaded window the bytes are still there; beyond the real end
  // the read ends instead of waiting for bytes that will never come.
  bool ok = false;
  // The cut at 150 leaves offsets 50 to 149, hence 100 bytes of the 200 asked for. The window
  // loaded by the first read ends at 99, so this read has to go on into the shortened file.
  EXPECT_EQ(readAt(file, 50, 200, &ok), std::string(100, 'a'));
  EXPECT_EQ(readAt(file, 1000, 200, &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(writeAt(file, 2000, "end"));
  ASSERT_TRUE(file.closeFile());
  std::string bytes = dir_.read("00000001.MSG");
  // Three bytes at offset 2000 give 2003: the size follows the last write and does not go back to
  // the 5000 found at opening.
  EXPECT_EQ(bytes.size(), 2003u);
  EXPECT_EQ(bytes.substr(2000), "end");
}

// The write is refused whole, not cut: five bytes from INT32_MAX - 2 would end at INT32_MAX + 3,
// which a 32-bit offset cannot hold. Position and window stay as they were, and the seek alone
// does not lengthen the file.
TEST_F(BufferedFileTest, WriteEndingBeyondTheLargestOffsetIsRefused) {
  BufferedFile file(files_, 4000);
  ASSERT_TRUE(file.openFile(path(), ModeReadWriteDenyNone));
  ASSERT_TRUE(file.seekTo(INT32_MAX - 2));
  EXPECT_FALSE(file.writeBytes("12345", 5));
  EXPECT_EQ(file.errorCode(), errc::kInvalidParameter);
  EXPECT_FALSE(file.isDirty());
  EXPECT_EQ(file.tell(), INT32_MAX - 2);
  EXPECT_TRUE(file.closeFile());
  EXPECT_EQ(dir_.read("00000001.MSG"), "");
}

TEST_F(BufferedFileTest, BehavesLikeAPlainFileUnderRandomUse) {
  // A model string against small windows, so that every path through seek,
  // fill and write-back is taken many times.
  for (uint16_t bufferSize : {1, 2, 7, 64}) {
    // Seeding with the buffer size makes a failing step repeat exactly, as mt19937 gives the same
    // sequence for the same seed.
    std::mt19937 random(bufferSize);
    const std::string name = "R" + std::to_string(bufferSize) + ".MSG";
    std::string model = "preexisting bytes";
    dir_.write(name, model);
    BufferedFile file(files_, bufferSize);
    ASSERT_TRUE(file.openFile(dir_.file(name), ModeReadWriteDenyNone));
    for (int step = 0; step < 3000; ++step) {
      // Offsets reach up to 11 bytes past the end of the model, so gaps and reads beyond the end
      // come up as well.
      const auto at = static_cast<int32_t>(random() % (model.size() + 12));
      const auto length = static_cast<uint16_t>(random() % 24);
      // Three of seven outcomes write, three read and one closes and reopens, so the disk is
      // compared roughly 400 times in 3000 steps.
      switch (random() % 7) {
        case 0:
        case 1:
        case 2: {
          std::string bytes;
          for (uint16_t i = 0; i < length; ++i) bytes += static_cast<char>('A' + random() % 26);
          ASSERT_TRUE(writeAt(file, at, bytes));
          // An empty write must not lengthen the file even after a seek past its end, so the model
          // changes for non-empty writes alone.
          if (!bytes.empty() && model.size() < at + bytes.size())
            model.resize(at + bytes.size(), '\0');
          if (!bytes.empty()) model.replace(static_cast<size_t>(at), bytes.size(), bytes);
          break;
        }
        case 3:
        case 4:
        case 5: {
          bool ok = false;
          // The test on the offset is needed because substr throws when its start lies beyond the
          // end.
          std::string want = static_cast<size_t>(at) < model.size() ? model.substr(at, length) : "";
          ASSERT_EQ(readAt(file, at, length, &ok), want) << "step " << step;
          ASSERT_TRUE(ok);
          // The position moves by the bytes read, not by those asked for; beyond the end it stays
          // where the seek put it.
          ASSERT_EQ(file.tell(), at + static_cast<int32_t>(want.size()));
          break;
        }
        default:
          // The disk is compared while the file is closed, since changed bytes may otherwise still
          // wait in the window.
          ASSERT_TRUE(file.closeFile());
          ASSERT_EQ(dir_.read(name), model) << "step " << step;
          ASSERT_TRUE(file.openFile(dir_.file(name), ModeReadWriteDenyNone));
      }
    }
    ASSERT_TRUE(file.closeFile());
    EXPECT_EQ(dir_.read(name), model) << "buffer " << bufferSize;
  }
}

}  // namespace
}  // namespace kelto
