#include "shared/shared_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/posix_files.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::ScratchDir;

// Counts the lock waits; sleeps for real only when asked to.
class CountingSystem : public System {
 public:
  explicit CountingSystem(bool realSleep) : realSleep_(realSleep) {}
  std::string getEnv(std::string_view) override { return ""; }
  std::string programPath() override { return ""; }
  ClockReading now() override { return {}; }
  // The wait is counted whether or not it is slept, so a test can run through all the retries in
  // no time and still check their number and length.
  void sleepMs(uint32_t ms) override {
    ++sleeps;
    lastSleepMs = ms;
    if (realSleep_) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // The function is declared noreturn, so it may not come back to its caller. Aborting also makes
  // an unexpected exit request show up as a crash of the test.
  [[noreturn]] void exitProcess(int) override { std::abort(); }

  int sleeps = 0;
  uint32_t lastSleepMs = 0;

 private:
  bool realSleep_;
};

// Looks for the file every 10 ms, for example at most 100 times when ms is 1000. Only the sleeps
// count towards the limit, so the real time can be somewhat longer. With ms at 0 it returns false
// without looking.
bool waitForFile(const std::string& path, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The other node: locks byte 0 of args[0], creates args[1] to say so, holds
// the lock for args[2] milliseconds or until args[3] appears, then unlocks.
KELTO_CHILD(hold_region) {
  // No drive mapping is given here, so the parent has to pass host paths, not paths on drive C.
  PosixFiles files;
  SharedFile file(files);
  setOpenMode(ModeReadWriteDenyNone);
  // Each step that can fail has its own exit code, from 2 to 6, so the value the parent gets from
  // waitChild() tells which one it was.
  if (!assignFile(file, args[0]) || !openShared(file)) return 2;
  if (lockRegion(file, 0, 1) != 0) return 3;
  // The file is created only after the lock is granted. In the other order the parent could try
  // the region while it was still free.
  FILE* ready = fopen(args[1].c_str(), "w");
  if (ready == nullptr) return 4;
  fclose(ready);
  // The result is ignored on purpose: running out of time and seeing the file both mean that the
  // lock is to be released now.
  waitForFile(args[3], std::stoi(args[2]));
  if (unlockRegion(file, 0, 1) != 0) return 5;
  return closeShared(file) ? 0 : 6;
}

class SharedFileTest : public ::testing::Test {
 protected:
  // The lambda reads dir_ each time a drive is looked up. dir_ is declared before files_, so it is
  // constructed first and destroyed last and is there for as long as files_ is.
  SharedFileTest()
      : files_([this](char drive) { return drive == 'C' ? dir_.path() : std::string(); }) {}

  // Passing a null system builds the SharedFile without one, which is enough for tests that lock
  // with lockRegion() and never wait.
  SharedFile openRw(const std::string& path, System* system) {
    SharedFile file = system ? SharedFile(files_, *system) : SharedFile(files_);
    setOpenMode(ModeReadWriteDenyNone);
    EXPECT_TRUE(assignFile(file, path));
    EXPECT_TRUE(openShared(file)) << lastFileError();
    return file;
  }

  ScratchDir dir_;
  PosixFiles files_;
};

TEST_F(SharedFileTest, LockReleasedByAnotherProcessIsWaitedFor) {
  dir_.write("MSGINFO.BBS", std::string(16, '\0'));
  // Nothing creates the file "never", so the child holds the lock for its full 1000 ms.
  pid_t child = testing::spawnChild("hold_region", {dir_.file("MSGINFO.BBS"), dir_.file("ready"),
                                                    "1000", dir_.file("never")});
  ASSERT_TRUE(waitForFile(dir_.file("ready"), 5000));

  // The sleeps must be real, because the child counts real time. Without them all the tries would
  // be used up long before the lock is released.
  CountingSystem system(/*realSleep=*/true);
  SharedFile file = openRw(dir_.file("MSGINFO.BBS"), &system);
  EXPECT_EQ(lockRegionWaiting(file, 0, 1), 0);
  // Refused for about a second, 100 ms apart, then granted.
  EXPECT_GE(system.sleeps, 3);
  // About 1000 ms at 100 ms a wait makes some 10 waits. The limits of 3 and 100 are wide so that a
  // slow or busy machine does not fail the test.
  EXPECT_LT(system.sleeps, 100);
  EXPECT_EQ(system.lastSleepMs, lockRetryDelayMs);
  EXPECT_EQ(unlockRegion(file, 0, 1), 0);
  EXPECT_EQ(testing::waitChild(child), 0);
}

TEST_F(SharedFileTest, LockHeldThroughoutGives33AfterAllTries) {
  dir_.write("MSGINFO.BBS", std::string(16, '\0'));
  // The 20 seconds are only an upper limit, which ends the child even if the parent stops early.
  // Normally the file "release" ends the hold.
  pid_t child = testing::spawnChild("hold_region", {dir_.file("MSGINFO.BBS"), dir_.file("ready"),
                                                    "20000", dir_.file("release")});
  ASSERT_TRUE(waitForFile(dir_.file("ready"), 5000));

  CountingSystem system(/*realSleep=*/false);
  SharedFile file = openRw(dir_.file("MSGINFO.BBS"), &system);
  EXPECT_EQ(lockRegionWaiting(file, 0, 1), errc::kLockViolation);
  // There are as many waits as tries, since the last refusal is followed by one too.
  EXPECT_EQ(system.sleeps, shareRetryCount);
  // Other bytes of the file are free.
  EXPECT_EQ(lockRegionWaiting(file, 1, 1), 0);

  dir_.write("release", "");
  // The child must have ended before byte 0 is tried again. Writing "release" only asks for the
  // unlock, which the child's next look at the directory brings about.
  EXPECT_EQ(testing::waitChild(child), 0);
  EXPECT_EQ(lockRegion(file, 0, 1), 0);
}

// Both handles are in one process, so a lock has to belong to the handle. Classic POSIX record
// locks belong to the process and would let the second handle through.
TEST_F(SharedFileTest, TwoOpensOfOneFileExcludeEachOther) {
  dir_.write("JAM.JHR", "header");
  SharedFile first = openRw(dir_.file("JAM.JHR"), nullptr);
  SharedFile second = openRw(dir_.file("JAM.JHR"), nullptr);
  EXPECT_EQ(lockRegion(first, 0, 1), 0);
  EXPECT_EQ(lockRegion(second, 0, 1), errc::kLockViolation);
  EXPECT_EQ(lockRegion(first, 0, 1), 0);  // a handle never conflicts with itself
  // One unlock frees the region although the first handle locked it twice: locks do not nest.
  EXPECT_EQ(unlockRegion(first, 0, 1), 0);
  EXPECT_EQ(lockRegion(second, 0, 1), 0);
}

TEST_F(SharedFileTest, StepsReportTheirCodesThroughLastFileError) {
  // A SharedFile built without a file system cannot be given a name, and the refusal has the same
  // code as using a file that has no name.
  SharedFile unbound;
  EXPECT_FALSE(assignFile(unbound, "x"));
  EXPECT_EQ(lastFileError(), errc::kFileNotAssigned);

  SharedFile file(files_);
  EXPECT_FALSE(openShared(file));
  EXPECT_EQ(lastFileError(), errc::kFileNotAssigned);
  // A path that does not fit is refused, not cut to another file's name.
  EXPECT_FALSE(assignFile(file, dir_.file(std::string(300, 'x'))));
  EXPECT_EQ(lastFileError(), errc::kPathNotFound);
  // The refused assignment leaves the file without a name, so the open reports kFileNotAssigned
  // and not a missing file.
  EXPECT_FALSE(openShared(file));
  EXPECT_EQ(lastFileError(), errc::kFileNotAssigned);
  ASSERT_TRUE(assignFile(file, dir_.file("missing.txt")));
  // Assigning does not look at the disk. That the file is missing comes out only when it is
  // opened.
  EXPECT_EQ(lastFileError(), 0);
  setOpenMode(ModeReadDenyNone);
  EXPECT_FALSE(openShared(file));
  EXPECT_EQ(lastFileError(), errc::kFileNotFound);
  // The 7 makes sure the 0 checked below was set by the failing read and was not there before.
  uint16_t got = 7;
  char byte;
  EXPECT_FALSE(readBlockShared(file, &byte, 1, got));
  EXPECT_EQ(lastFileError(), errc::kFileNotOpen);
  EXPECT_EQ(got, 0);

  // The open mode is still read-only at this point, yet the created file can be written and read:
  // createShared() does not take its access from that mode.
  ASSERT_TRUE(createShared(file));
  EXPECT_TRUE(writeBlockShared(file, "hello", 5));
  EXPECT_TRUE(seekFile(file, 1));
  char text[8] = {};
  // From position 1 of "hello" 4 bytes are left, so got is 4 although 8 were asked for.
  EXPECT_TRUE(readBlockShared(file, text, 8, got));  // short read: no error
  EXPECT_EQ(got, 4);
  EXPECT_EQ(std::string(text, got), "ello");
  EXPECT_EQ(*sharedFileSize(file), 5u);
  EXPECT_EQ(commitFile(file), 0);
  EXPECT_TRUE(closeShared(file));
  EXPECT_FALSE(closeShared(file));
  EXPECT_EQ(lastFileError(), errc::kFileNotOpen);
}

TEST_F(SharedFileTest, WholeFileReadsAndWrites) {
  const std::string path = dir_.file("MSGTXT.BBS");
  EXPECT_EQ(writeFileBlock(files_, path, nullptr, 0), 0);  // creates an empty file
  EXPECT_TRUE(dir_.exists("MSGTXT.BBS"));
  EXPECT_EQ(fileSizeOf(files_, path), 0);

  EXPECT_EQ(writeFileBlock(files_, path, "abcdef", 6), 0);
  EXPECT_EQ(writeFileBlock(files_, path, "XY", 2, 4), 0);  // existing file is not cut
  EXPECT_EQ(dir_.read("MSGTXT.BBS"), "abcdXY");
  // The file has 6 bytes and the write starts at 8, so bytes 6 and 7 become zeros and the size
  // becomes 9.
  EXPECT_EQ(writeFileBlock(files_, path, "!", 1, 8), 0);  // past the end: a gap of zeros
  EXPECT_EQ(dir_.read("MSGTXT.BBS"), std::string("abcdXY\0\0!", 9));

  char buffer[4] = {};
  EXPECT_EQ(readFileBlock(files_, path, buffer, 3, 2), 0);
  EXPECT_EQ(std::string(buffer, 3), "cdX");
  // Only 2 of the 4 bytes lie between offset 7 and the end at 9. Unlike readBlockShared(), this
  // call treats a short read as an error.
  EXPECT_EQ(readFileBlock(files_, path, buffer, 4, 7), errc::kReadPastEnd);
  EXPECT_EQ(readFileBlock(files_, dir_.file("nothing.bbs"), buffer, 1), kFileMissingCode);
  EXPECT_FALSE(dir_.exists("nothing.bbs"));
  EXPECT_EQ(fileSizeOf(files_, dir_.file("nothing.bbs")), -1);
  // A missing file is created, but a missing directory is not.
  EXPECT_EQ(writeFileBlock(files_, dir_.file("nodir/x.bbs"), "a", 1), errc::kPathNotFound);
}

TEST_F(SharedFileTest, ExtendFileGrowsWithZerosAndNeverShrinks) {
  // The sizes sit around the blocks in which zeros are written: growing from 7999 to 8000 adds a
  // single byte, and from 3 to 16003 exactly two blocks of 8000. A target at or below the present
  // size changes nothing.
  const struct {
    size_t before;
    uint32_t size;
    size_t after;
  } cases[] = {{0, 20000, 20000},  {100, 50, 100},    {100, 100, 100},
               {7999, 8000, 8000}, {3, 16003, 16003}, {0, 0, 0}};
  for (const auto& c : cases) {
    dir_.write("JAM.JDX", std::string(c.before, 'x'));
    EXPECT_EQ(extendFile(files_, dir_.file("JAM.JDX"), c.size), 0);
    std::string bytes = dir_.read("JAM.JDX");
    EXPECT_EQ(bytes.size(), c.after) << c.before << " -> " << c.size;
    EXPECT_EQ(bytes.find('x'), c.before == 0 ? std::string::npos : 0);
    // The first byte that is not an 'x' must be at the old size, so the old bytes are unbroken and
    // the growth starts right behind them. The next check allows no values but 'x' and zero.
    EXPECT_EQ(bytes.find_first_not_of('x'), c.after > c.before ? c.before : std::string::npos);
    EXPECT_EQ(bytes.find_first_not_of(std::string("x\0", 2)), std::string::npos);
  }
  EXPECT_EQ(extendFile(files_, dir_.file("NEW.JDX"), 10), 0);  // created when missing
  EXPECT_EQ(dir_.read("NEW.JDX"), std::string(10, '\0'));
}

TEST_F(SharedFileTest, FileExistsSeesHiddenFilesButNotDirectories) {
  dir_.write(".hidden", "h");
  dir_.write("plain.txt", "p");
  dir_.makeDirectory("SUBDIR");
  EXPECT_TRUE(fileExists(files_, dir_.file(".hidden")));
  EXPECT_TRUE(fileExists(files_, dir_.file("plain.txt")));
  EXPECT_TRUE(fileExists(files_, dir_.file("PLAIN.TXT")));  // names match case-blind
  EXPECT_TRUE(fileExists(files_, "C:\\PLAIN.TXT"));
  EXPECT_FALSE(fileExists(files_, dir_.file("SUBDIR")));
  EXPECT_FALSE(fileExists(files_, dir_.file("missing")));
  EXPECT_FALSE(fileExists(files_, dir_.file("missing/deeper")));
  EXPECT_GE(fileSizeOf(files_, dir_.file("SUBDIR")), 0);  // any kind of entry has a size
}

TEST_F(SharedFileTest, UniqueNamesAreTakenAndKept) {
  ShortText first = makeUniqueFileName(files_, "C:\\NETMAIL");
  EXPECT_EQ(first, "");  // no such directory
  dir_.makeDirectory("NETMAIL");
  first = makeUniqueFileName(files_, "C:\\NETMAIL");
  // The directory is accepted with or without its closing backslash. Both names start with the
  // same 11 characters, "C:\\NETMAIL\\", with no doubled or missing separator.
  ShortText second = makeUniqueFileName(files_, "C:\\NETMAIL\\");
  ASSERT_NE(first, "");
  EXPECT_EQ(first.view().substr(0, 11), "C:\\NETMAIL\\");
  EXPECT_EQ(second.view().substr(0, 11), "C:\\NETMAIL\\");
  EXPECT_NE(first, second);
  // The names stay taken: the files exist (empty) until the caller uses them.
  EXPECT_TRUE(fileExists(files_, first.view()));
  EXPECT_TRUE(fileExists(files_, second.view()));
  EXPECT_EQ(fileSizeOf(files_, first.view()), 0);
}

TEST_F(SharedFileTest, UniqueNameInTheCurrentDirectoryIsBare) {
  // Given a null buffer, getcwd() allocates the text itself, hence the free() at the end. The old
  // directory is restored because the current directory belongs to the whole process and dir_ is
  // about to go away.
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  ShortText name = makeUniqueFileName(files_, "");
  EXPECT_NE(name, "");
  EXPECT_EQ(name.view().find_first_of("\\/"), std::string_view::npos) << name.view();
  EXPECT_TRUE(dir_.exists(name.view()));
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
}

TEST_F(SharedFileTest, MakeDirectoryPathBuildsEveryLevelOnLinux) {
  EXPECT_TRUE(makeDirectoryPath(files_, "C:\\A\\B\\C"));
  // fileExists() is false for a directory, so the directory is tested the DOS way, through the
  // device name NUL, which is found in any directory that exists.
  EXPECT_TRUE(fileExists(files_, "C:\\A\\B\\C\\NUL"));
  EXPECT_TRUE(makeDirectoryPath(files_, "C:\\A\\B\\C\\"));  // already there
  EXPECT_TRUE(makeDirectoryPath(files_, dir_.file("host/path")));
  dir_.write("FILE", "x");
  // FILE is an ordinary file, so no level can be made below it and the call has to fail.
  EXPECT_FALSE(makeDirectoryPath(files_, "C:\\FILE\\SUB"));
  EXPECT_TRUE(makeDirectoryPath(files_, "C:\\"));
  // A path longer than a text holds is built whole, not cut to another name.
  const std::string longPath = dir_.file(std::string(150, 'x') + "/" + std::string(150, 'y'));
  EXPECT_TRUE(makeDirectoryPath(files_, longPath));
  EXPECT_TRUE(fileExists(files_, longPath + "/NUL"));
  // With a slash at its end the path resolves only if it names a directory. The check after it
  // makes sure that nothing was created under the first 255 characters of the name.
  EXPECT_EQ(access((longPath + "/").c_str(), F_OK), 0);
  EXPECT_NE(access(longPath.substr(0, 255).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace kelto
