// Shared file access under refusals and failures injected below it.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_platform.h"
#include "shared/shared_file.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FileOp;
using testing::ScratchDir;
using testing::TestPlatform;

// Drive C is mapped onto a scratch directory, so a file written as dir_.write("X", ...) is the one
// the code under test reaches as "C:\\X". Faults are injected through test_.files and stay in
// force until they are used up or clearFaults() is called.
class SharedFileFaultsTest : public ::testing::Test {
 protected:
  SharedFileFaultsTest() { test_.system.setEnv("KELTO_DRIVE_C", dir_.path()); }

  // The open mode is not an argument of openShared(), so it has to be set before the open. EXPECT_
  // is used because the ASSERT_ macros return from the function without a value, which does not
  // compile in one that returns a SharedFile.
  SharedFile opened(const char* name) {
    SharedFile file(test_.platform);
    setOpenMode(ModeReadWriteDenyNone);
    EXPECT_TRUE(assignFile(file, std::string("C:\\") + name));
    EXPECT_TRUE(openShared(file));
    return file;
  }

  // Descriptors this process holds beyond those at the start of the test: a
  // step that fails must not leak a handle.
  int handlesLeft() const { return openDescriptors() - descriptorsAtStart_; }

  // The count includes the "." and ".." entries and the descriptor that opendir() itself holds.
  // That surplus is the same at each call, so it cancels out when handlesLeft() subtracts two
  // counts.
  static int openDescriptors() {
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
      while (readdir(fds) != nullptr) ++count;
      closedir(fds);
    }
    return count;
  }

  ScratchDir dir_;
  TestPlatform test_;
  // Members are initialised in the order they are declared, so this count is taken after dir_ and
  // test_ exist, and descriptors those two hold belong to the baseline. Moved above them, it would
  // report their descriptors as leaks.
  int descriptorsAtStart_ = openDescriptors();
};

TEST_F(SharedFileFaultsTest, OnlyAccessDeniedIsRetriedAndAtMost150Times) {
  dir_.write("MSGHDR.BBS", "0123456789");
  // The calls column counts tries, refused ones included: 149 refusals and one success make 150,
  // while with 150 refusals the last allowed try fails too and its code is reported. Any other
  // code ends the operation at the first call.
  const struct {
    FileOp op;
    int failures;
    uint16_t code;
    uint16_t want;
    int calls;
  } cases[] = {
      {FileOp::kOpen, 149, errc::kAccessDenied, 0, 150},
      {FileOp::kOpen, 150, errc::kAccessDenied, errc::kAccessDenied, 150},
      {FileOp::kOpen, 1, errc::kFileNotFound, errc::kFileNotFound, 1},
      {FileOp::kRead, 149, errc::kAccessDenied, 0, 150},
      {FileOp::kRead, 150, errc::kAccessDenied, errc::kAccessDenied, 150},
      {FileOp::kRead, 1, errc::kInvalidHandle, errc::kInvalidHandle, 1},
      {FileOp::kWrite, 149, errc::kAccessDenied, 0, 150},
      {FileOp::kWrite, 150, errc::kAccessDenied, errc::kAccessDenied, 150},
      {FileOp::kWrite, 1, errc::kDiskFull, errc::kDiskFull, 1},
  };
  for (const auto& c : cases) {
    SharedFile file(test_.platform);
    setOpenMode(ModeReadWriteDenyNone);
    ASSERT_TRUE(assignFile(file, "C:\\MSGHDR.BBS"));
    // Reads and writes need a file that is already open, so it is opened before the faults go in.
    // For kOpen the open is itself the step being counted and has to wait until the faults are
    // set.
    if (c.op != FileOp::kOpen) {
      ASSERT_TRUE(openShared(file));
    }
    test_.files.failCalls(c.op, "MSGHDR.BBS", c.failures, c.code);
    // The call counter runs on through all the cases, so each one compares against its own
    // starting value.
    const int before = test_.files.calls(c.op);
    bool ok = false;
    if (c.op == FileOp::kOpen) {
      ok = openShared(file);
    } else if (c.op == FileOp::kRead) {
      char buffer[4];
      uint16_t got = 0;
      ok = readBlockShared(file, buffer, 4, got);
      if (ok) {
        EXPECT_EQ(got, 4);
      }
    } else {
      ok = writeBlockShared(file, "abcd", 4);
    }
    EXPECT_EQ(ok, c.want == 0);
    // After 149 refusals and a success this must be 0: a refusal that a retry overcame may not
    // linger as the last error.
    EXPECT_EQ(lastFileError(), c.want);
    EXPECT_EQ(test_.files.calls(c.op) - before, c.calls);
    test_.files.clearFaults();
  }
  EXPECT_EQ(test_.system.sleeps().size(), 0u);  // these retries never pause
}

TEST_F(SharedFileFaultsTest, ShortWriteIsDiskFull) {
  dir_.write("MSGTXT.BBS", "");
  SharedFile file = opened("MSGTXT.BBS");
  // There is room for 3 of the 6 bytes. A write that stores less than it was asked to counts as a
  // failure, not as a partial success.
  test_.files.diskFullAfter("MSGTXT.BBS", 3);
  EXPECT_FALSE(writeBlockShared(file, "abcdef", 6));
  EXPECT_EQ(lastFileError(), errc::kDiskFull);
}

// A save's files are committed together: one that the disk refuses neither
// spares the others their commit nor is hidden by a later success.
TEST_F(SharedFileFaultsTest, CommitsOfSeveralFilesGiveTheFirstFailureAndCommitEveryFile) {
  for (const char* name : {"MSGTXT.BBS", "MSGHDR.BBS", "MSGIDX.BBS"}) dir_.write(name, "x");
  SharedFile text = opened("MSGTXT.BBS");
  SharedFile headers = opened("MSGHDR.BBS");
  SharedFile index = opened("MSGIDX.BBS");
  // This file is never assigned or opened. Like the nullptr in the list below, it has to be passed
  // over without an error and without a commit call.
  SharedFile closed(test_.platform);
  // The two files fail with different codes, so the result shows which failure was kept. The
  // headers come before the index in the list, so kGeneralFailure must win over the later
  // kDiskFull.
  test_.files.failAlways(FileOp::kCommit, "MSGHDR.BBS", errc::kGeneralFailure);
  test_.files.failAlways(FileOp::kCommit, "MSGIDX.BBS", errc::kDiskFull);

  EXPECT_EQ(commitFiles({&text, nullptr, &headers, &closed, &index}), errc::kGeneralFailure);
  for (const char* name : {"MSGTXT.BBS", "MSGHDR.BBS", "MSGIDX.BBS"}) {
    // Exactly one call per file also shows that a failed commit is not tried again.
    EXPECT_EQ(test_.files.calls(FileOp::kCommit, name), 1) << name;
  }
  EXPECT_EQ(test_.files.calls(FileOp::kCommit), 3);
  EXPECT_EQ(commitFiles({&text, nullptr}), 0);
}

TEST_F(SharedFileFaultsTest, LockRetriesWait100msEach) {
  dir_.write("MSGINFO.BBS", "x");
  SharedFile file = opened("MSGINFO.BBS");
  // A wait follows each refusal, even the last one: 149 refusals cost 149 waits before the 150th
  // try is granted, while 150 refusals cost 150 waits although no try comes after them. A code
  // that is neither a lock violation nor kInvalidFunction is returned at once, without a wait.
  const struct {
    int refusals;
    uint16_t code;
    uint16_t want;
    int tries;
    size_t sleeps;
  } cases[] = {
      {149, errc::kLockViolation, 0, 150, 149},
      {150, errc::kLockViolation, errc::kLockViolation, 150, 150},
      {1, errc::kInvalidFunction, 0, 1, 0},  // no file sharing: granted
      {1, errc::kInvalidHandle, errc::kInvalidHandle, 1, 0},
  };
  for (const auto& c : cases) {
    testing::FakeSystem& system = test_.system;
    const size_t sleepsBefore = system.sleeps().size();
    const int before = test_.files.calls(FileOp::kLock);
    test_.files.failCalls(FileOp::kLock, "MSGINFO.BBS", c.refusals, c.code);
    EXPECT_EQ(lockRegionWaiting(file, 0, 1), c.want);
    EXPECT_EQ(test_.files.calls(FileOp::kLock) - before, c.tries);
    EXPECT_EQ(system.sleeps().size() - sleepsBefore, c.sleeps);
    for (size_t i = sleepsBefore; i < system.sleeps().size(); ++i)
      ASSERT_EQ(system.sleeps()[i], lockRetryDelayMs);
    test_.files.clearFaults();
    // A granted lock is given back so that the next case starts from an unlocked region.
    if (c.want == 0) {
      EXPECT_EQ(unlockRegion(file, 0, 1), 0);
    }
  }
  // 149 + 150 waits of 100 ms: a lock held throughout costs 15 seconds.
  EXPECT_EQ(test_.system.sleptMs(), 29900u);

  // The single-try calls treat kInvalidFunction as success as well, for unlocking as much as for
  // locking, so a caller can run the same lock and unlock pair where file sharing is absent.
  test_.files.failCalls(FileOp::kLock, "MSGINFO.BBS", 1, errc::kInvalidFunction);
  test_.files.failCalls(FileOp::kUnlock, "MSGINFO.BBS", 1, errc::kInvalidFunction);
  EXPECT_EQ(lockRegion(file, 0, 1), 0);
  EXPECT_EQ(unlockRegion(file, 0, 1), 0);
}

TEST_F(SharedFileFaultsTest, WholeFileWritesReportTheFirstFailingStepOnLinux) {
  dir_.write("EXISTS.BBS", "old");
  // Each case breaks one step of the write. The code of that step must come back unchanged, even
  // when steps that succeed, such as the close, follow it.
  const struct {
    const char* name;
    FileOp op;
    uint16_t code;
  } cases[] = {
      {"EXISTS.BBS", FileOp::kOpen, errc::kTooManyOpenFiles},
      {"MISSING.BBS", FileOp::kCreateNew, errc::kWriteProtected},
      {"EXISTS.BBS", FileOp::kSeek, errc::kInvalidHandle},
      {"EXISTS.BBS", FileOp::kWrite, errc::kDiskFull},
      {"EXISTS.BBS", FileOp::kClose, errc::kGeneralFailure},
  };
  for (const auto& c : cases) {
    test_.files.failAlways(c.op, c.name, c.code);
    const std::string path = std::string("C:\\") + c.name;
    EXPECT_EQ(writeFileBlock(test_.files, path, "new", 3, 1), c.code) << c.name;
    test_.files.clearFaults();
    // A seek or write that fails does so with the file already open, so the handle must be closed
    // on those paths too, and a close that reports an error must still give up its descriptor.
    EXPECT_EQ(handlesLeft(), 0);
  }
  EXPECT_FALSE(dir_.exists("MISSING.BBS"));
  EXPECT_EQ(dir_.read("EXISTS.BBS"), "onew");  // only the failed close let it through
}

TEST_F(SharedFileFaultsTest, FileMadeByAnotherProgramMeanwhileIsOpenedNotEmptiedOnLinux) {
  // The search says "no such file" (another node is creating it at this
  // moment), but by the time of the creation the file is there with bytes.
  dir_.write("MSGHDR.BBS", "other node's record");
  dir_.write("JAM.JDX", "0123");
  // The search fails for as long as the fault stands, so each call below takes the path for a
  // missing file although the file is there.
  test_.files.failAlways(FileOp::kFindFirst, "MSGHDR.BBS", errc::kNoMoreFiles);
  test_.files.failAlways(FileOp::kFindFirst, "JAM.JDX", errc::kNoMoreFiles);
  EXPECT_EQ(writeFileBlock(test_.files, "C:\\MSGHDR.BBS", "O", 1), 0);
  // A write of no bytes creates an empty file where none exists. Here it must leave the existing
  // record whole.
  EXPECT_EQ(writeFileBlock(test_.files, "C:\\MSGHDR.BBS", nullptr, 0), 0);
  // The growth is measured from the size the file really has: 4 bytes are present and 6 are
  // wanted, so two zeros are added behind "0123".
  EXPECT_EQ(extendFile(test_.files, "C:\\JAM.JDX", 6), 0);
  EXPECT_EQ(dir_.read("MSGHDR.BBS"), "Other node's record");
  EXPECT_EQ(dir_.read("JAM.JDX"), std::string("0123\0\0", 6));
  EXPECT_EQ(handlesLeft(), 0);
}

TEST_F(SharedFileFaultsTest, WholeFileReadsReportTheFirstFailingStepOnLinux) {
  dir_.write("USERSIDX.BBS", "0123456789");
  const struct {
    FileOp op;
    uint16_t code;
  } cases[] = {
      {FileOp::kOpen, errc::kAccessDenied},
      {FileOp::kSeek, errc::kInvalidHandle},
      {FileOp::kRead, errc::kGeneralFailure},
      {FileOp::kClose, errc::kGeneralFailure},
  };
  // One buffer serves all the cases, as its contents matter only after the last read, which runs
  // without faults: 4 bytes from offset 2 of "0123456789" are "2345".
  char buffer[4];
  for (const auto& c : cases) {
    test_.files.failAlways(c.op, "USERSIDX.BBS", c.code);
    // A failed close is reported although the bytes were read by then, so success means that all
    // the steps succeeded.
    EXPECT_EQ(readFileBlock(test_.files, "C:\\USERSIDX.BBS", buffer, 4, 2), c.code);
    test_.files.clearFaults();
    EXPECT_EQ(handlesLeft(), 0);
  }
  EXPECT_EQ(readFileBlock(test_.files, "C:\\USERSIDX.BBS", buffer, 4, 2), 0);
  EXPECT_EQ(std::string(buffer, 4), "2345");
}

TEST_F(SharedFileFaultsTest, ExtendFileWritesZerosIn8000ByteBlocksOnLinux) {
  dir_.write("JAM.JDX", "");
  EXPECT_EQ(extendFile(test_.files, "C:\\JAM.JDX", 20000), 0);
  EXPECT_EQ(test_.files.calls(FileOp::kWrite, "JAM.JDX"), 3);  // 8000 + 8000 + 4000
  EXPECT_EQ(test_.files.bytesWritten("JAM.JDX"), 20000u);
  EXPECT_EQ(extendFile(test_.files, "C:\\JAM.JDX", 100), 0);
  EXPECT_EQ(test_.files.calls(FileOp::kWrite, "JAM.JDX"), 3);  // long enough: untouched

  // The count starts when the fault is set: the first write from here succeeds and the second
  // fails. The file grows from 20000 to 28000 bytes, and the block already written is not taken
  // back.
  test_.files.failCall(FileOp::kWrite, "JAM.JDX", 2, errc::kDiskFull);
  EXPECT_EQ(extendFile(test_.files, "C:\\JAM.JDX", 40000), errc::kDiskFull);
  EXPECT_EQ(test_.files.calls(FileOp::kWrite, "JAM.JDX"), 5);  // stopped at the failure
  EXPECT_EQ(dir_.read("JAM.JDX").size(), 28000u);
  EXPECT_EQ(handlesLeft(), 0);
}

TEST_F(SharedFileFaultsTest, ExtendFileReportsTheFirstFailingStepOnLinux) {
  dir_.write("JAM.JLR", "abc");
  // The close has to stay the last case. By then the 7 zeros are in the file, so "abc" would no
  // longer be found by the checks of any case placed after it.
  const struct {
    const char* name;
    FileOp op;
    uint16_t code;
  } cases[] = {
      {"JAM.JLR", FileOp::kOpen, errc::kTooManyOpenFiles},
      {"NEW.JLR", FileOp::kCreateNew, errc::kWriteProtected},
      {"JAM.JLR", FileOp::kSize, errc::kGeneralFailure},
      {"JAM.JLR", FileOp::kSeek, errc::kInvalidHandle},
      {"JAM.JLR", FileOp::kWrite, errc::kAccessDenied},
      {"JAM.JLR", FileOp::kClose, errc::kGeneralFailure},
  };
  for (const auto& c : cases) {
    test_.files.failAlways(c.op, c.name, c.code);
    EXPECT_EQ(extendFile(test_.files, std::string("C:\\") + c.name, 10), c.code) << c.name;
    test_.files.clearFaults();
    EXPECT_EQ(handlesLeft(), 0);
    if (c.op != FileOp::kClose) {
      EXPECT_EQ(dir_.read("JAM.JLR"), "abc");
    }
  }
  EXPECT_FALSE(dir_.exists("NEW.JLR"));
  EXPECT_EQ(dir_.read("JAM.JLR"), std::string("abc\0\0\0\0\0\0\0", 10));  // the close failed late
}

TEST_F(SharedFileFaultsTest, MakeDirectoryPathNeverCreatesTheDriveRoot) {
  EXPECT_TRUE(makeDirectoryPath(test_.files, "C:\\A\\B\\C"));
  // Three calls for three levels, A, B and C, leave none for the root of the drive.
  EXPECT_EQ(test_.files.calls(FileOp::kMakeDirectory), 3);
  EXPECT_EQ(test_.files.calls(FileOp::kMakeDirectory, "A"), 1);
  EXPECT_EQ(test_.files.calls(FileOp::kMakeDirectory, "C"), 1);
  EXPECT_TRUE(makeDirectoryPath(test_.files, "C:\\A\\B\\C"));
  EXPECT_EQ(test_.files.calls(FileOp::kMakeDirectory), 3);  // already there

  test_.files.failAlways(FileOp::kMakeDirectory, "", errc::kWriteProtected);
  EXPECT_FALSE(makeDirectoryPath(test_.files, "C:\\X\\Y"));
}

TEST_F(SharedFileFaultsTest, UniqueNameFailuresGiveEmptyTextAndLeaveNothing) {
  test_.files.failCalls(FileOp::kCreateUnique, "", 1, errc::kPathNotFound);
  EXPECT_EQ(makeUniqueFileName(test_.files, "C:\\"), "");
  // Here the file has been created by the time its close fails. The caller gets no name to delete
  // it by, so makeUniqueFileName() has to remove it itself.
  test_.files.failCalls(FileOp::kClose, "", 1, errc::kGeneralFailure);
  EXPECT_EQ(makeUniqueFileName(test_.files, "C:\\"), "");
  FindState state;
  // Both failures are checked together: a search of the whole root finds no entry.
  EXPECT_EQ(test_.files.findFirst("C:\\*.*", 0x3F, &state).code(), errc::kNoMoreFiles);
}

TEST_F(SharedFileFaultsTest, FileMadeByAnotherProgramAfterTheTestIsOpenedNotEmptied) {
  // The tosser creates ECHOMAIL.BBS between our existence test (which still
  // finds nothing) and our creation: its entries must survive.
  dir_.write("ECHOMAIL.BBS", "\x01\x00");
  // Only the first search is made to fail, so any later one sees the file as it is.
  test_.files.failCalls(FileOp::kFindFirst, "ECHOMAIL.BBS", 1, errc::kNoMoreFiles);
  SharedFile file(test_.platform);
  ASSERT_TRUE(assignFile(file, "C:\\ECHOMAIL.BBS"));
  ASSERT_TRUE(openOrCreateShared(file, 2));
  // Position 2 lies just behind the other program's two bytes. Had the file been emptied on
  // opening, the write there would leave two zeros in front and the \x01 would be gone.
  ASSERT_TRUE(seekFile(file, 2));
  ASSERT_TRUE(writeBlockShared(file, "\x02\x00", 2));
  ASSERT_TRUE(closeShared(file));
  EXPECT_EQ(dir_.read("ECHOMAIL.BBS"), std::string("\x01\x00\x02\x00", 4));

  // The same SharedFile is bound to another name once it is closed. This time the file really is
  // missing, so the creating branch runs.
  ASSERT_TRUE(assignFile(file, "C:\\NEW.BBS"));
  ASSERT_TRUE(openOrCreateShared(file, 2));
  ASSERT_TRUE(closeShared(file));
  EXPECT_TRUE(dir_.exists("NEW.BBS"));
}

}  // namespace
}  // namespace kelto
