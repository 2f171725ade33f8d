/*
 * Pins down how the test versions of files, screen, keyboard, clock and program stop behave, so
 * that other tests can build on them. The fixture maps drive C to a scratch directory, so DOS
 * paths reach real files there, and the tests compare both the returned codes and the stored
 * bytes. Fault rules are set before the calls they hit. Sleeps only move a clock set by hand, and
 * a stop arrives as an exception.
 */
#include <gtest/gtest.h>

#include "platform/testing/memory_files.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

class TestDoublesTest : public ::testing::Test {
 protected:
  // Both members are built before this body runs. dir_ is declared first, so the directory
  // outlives the platform that works in it.
  TestDoublesTest() { test_.system.setEnv("KELTO_DRIVE_C", dir_.path()); }

  FileHandle openRw(const char* path) {
    Result<FileHandle> h = test_.files.open(path, kModeReadWriteDenyNone);
    EXPECT_TRUE(h.ok()) << path << " " << h.code();
    // A failed open is recorded but does not end the test. The caller goes on with kNoHandle.
    return h.ok() ? *h : kNoHandle;
  }

  ScratchDir dir_;
  TestPlatform test_;
};

TEST_F(TestDoublesTest, RulesFailTheChosenCallsOfTheChosenFile) {
  dir_.write("msghdr.bbs", "");
  dir_.write("msgtxt.bbs", "");
  FaultyFiles& files = test_.files;
  // failCall hits just the third write, while failCalls hits the first calls up to its count, here
  // two locks. Names match whatever their case or directory.
  files.failCall(FileOp::kWrite, "MSGHDR.BBS", 3, errc::kDiskFull);
  files.failCalls(FileOp::kLock, "msghdr.bbs", 2, errc::kLockViolation);
  files.failCalls(FileOp::kOpen, "MSGTXT.BBS", 1, errc::kAccessDenied);

  FileHandle hdr = openRw("C:\\MSGHDR.BBS");
  EXPECT_EQ(files.open("C:\\MSGTXT.BBS", kModeReadWriteDenyNone).code(), errc::kAccessDenied);
  // The rule for one failed open was used up by the call before, so this one succeeds.
  FileHandle txt = openRw("C:\\MSGTXT.BBS");
  std::vector<uint16_t> writes;
  for (int i = 0; i < 4; ++i) writes.push_back(files.write(hdr, "ab", 2).code());
  EXPECT_EQ(writes, (std::vector<uint16_t>{0, 0, 101, 0}));
  EXPECT_TRUE(files.write(txt, "ab", 2).ok()) << "other files are not affected";
  std::vector<uint16_t> locks;
  for (int i = 0; i < 3; ++i) locks.push_back(files.lock(hdr, 0, 1).code());
  EXPECT_EQ(locks, (std::vector<uint16_t>{33, 33, 0}));

  EXPECT_EQ(dir_.read("msghdr.bbs"), "ababab") << "a failed write stores nothing";
  // Failed calls are counted too: four writes were tried although only three stored "ab". The
  // write to the other file makes five in all.
  EXPECT_EQ(files.calls(FileOp::kWrite, "MSGHDR.BBS"), 4);
  EXPECT_EQ(files.calls(FileOp::kWrite), 5);
  EXPECT_EQ(files.calls(FileOp::kOpen, "msgtxt.bbs"), 2);
  EXPECT_EQ(files.calls(FileOp::kLock, "C:\\ANY\\MSGHDR.BBS"), 3);
  EXPECT_TRUE(files.close(hdr).ok());
  EXPECT_TRUE(files.close(txt).ok());
}

TEST_F(TestDoublesTest, DiskFullCutsTheWriteThatCrossesTheBudget) {
  dir_.write("msgtxt.bbs", "");
  FaultyFiles& files = test_.files;
  files.diskFullAfter("MSGTXT.BBS", 5);
  FileHandle h = openRw("C:\\MSGTXT.BBS");
  Result<uint32_t> n = files.write(h, "abc", 3);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3u);
  // Three of the five bytes are used, so only "de" fits. The short write counts as a success with
  // 2 as its result, so a caller must compare the count. Only the next write, with no room left,
  // gives the error.
  n = files.write(h, "defg", 4);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(files.write(h, "h", 1).code(), errc::kDiskFull);
  EXPECT_EQ(files.bytesWritten("msgtxt.bbs"), 5u);
  EXPECT_EQ(dir_.read("msgtxt.bbs"), "abcde");
  files.clearFaults();
  EXPECT_TRUE(files.write(h, "h", 1).ok());
  EXPECT_TRUE(files.close(h).ok());
}

// A kill at the k-th call: that call and every later one, of any kind, on
// any file, reach nothing; closes still let go of their handles.
TEST_F(TestDoublesTest, FailFromStopsEveryLaterCallAndTheJournalKeepsTheirOrder) {
  dir_.write("msgtxt.bbs", "");
  FaultyFiles& files = test_.files;
  files.recordCalls(true);
  FileHandle h = openRw("C:\\MSGTXT.BBS");
  // Counting starts here, so the open before it does not count: the write is call 1, the lock call
  // 2, and the second write call 3, the first to fail.
  files.failFrom(3, errc::kDiskFull);
  EXPECT_TRUE(files.write(h, "a", 1).ok());
  EXPECT_TRUE(files.lock(h, 0, 1).ok());
  EXPECT_EQ(files.write(h, "b", 1).code(), errc::kDiskFull);
  EXPECT_EQ(files.commit(h).code(), errc::kDiskFull);
  EXPECT_EQ(files.remove("C:\\MSGTXT.BBS").code(), errc::kDiskFull);
  EXPECT_EQ(files.close(h).code(), errc::kDiskFull);
  EXPECT_EQ(dir_.read("msgtxt.bbs"), "a");
  files.clearFaults();
  h = openRw("C:\\MSGTXT.BBS");
  EXPECT_TRUE(files.lock(h, 0, 1).ok()) << "the closed handle let go of its lock";
  EXPECT_TRUE(files.close(h).ok());

  std::vector<std::pair<FileOp, std::string>> calls;
  // The journal holds failed calls as well, with names in lower case and without the directory.
  // Clearing the faults does not clear it.
  for (const FileCall& call : files.journal()) calls.emplace_back(call.op, call.name);
  const std::vector<std::pair<FileOp, std::string>> expected = {
      {FileOp::kOpen, "msgtxt.bbs"},   {FileOp::kWrite, "msgtxt.bbs"},
      {FileOp::kLock, "msgtxt.bbs"},   {FileOp::kWrite, "msgtxt.bbs"},
      {FileOp::kCommit, "msgtxt.bbs"}, {FileOp::kRemove, "msgtxt.bbs"},
      {FileOp::kClose, "msgtxt.bbs"},  {FileOp::kOpen, "msgtxt.bbs"},
      {FileOp::kLock, "msgtxt.bbs"},   {FileOp::kClose, "msgtxt.bbs"},
  };
  EXPECT_EQ(calls, expected);
}

TEST_F(TestDoublesTest, ScreenKeepsLinesAttributesAndOverwritesAfterCarriageReturn) {
  RecordingScreen& screen = test_.screen;
  screen.setAttribute(12);
  screen.write("!  ");
  screen.setAttribute(15);
  screen.writeLine("KELTO.CFG");
  screen.setAttribute(3);
  screen.write("Scanning 10%");
  screen.carriageReturn();
  // "Done" covers only the first four characters of "Scanning 10%". Without the clear that
  // follows, the line would read "Donening 10%".
  screen.write("Done");
  screen.clearToEndOfLine();
  screen.writeLine("");
  screen.writeLine("");

  ASSERT_EQ(screen.lines().size(), 3u);
  EXPECT_EQ(screen.lines()[0].text, "!  KELTO.CFG");
  // The line's own attribute is the one it began with. attributes goes by column, and column 3 is
  // the first letter after "!  ".
  EXPECT_EQ(screen.lines()[0].attribute, 12);
  EXPECT_EQ(screen.lines()[0].attributes[3], 15);
  EXPECT_EQ(screen.lines()[1].text, "Done");
  EXPECT_EQ(screen.lines()[2].text, "");
  EXPECT_EQ(screen.lines()[2].attribute, 3);
  // The stream also keeps the text that was overwritten, but shows nothing of attributes or the
  // clear.
  EXPECT_EQ(screen.stream(), "!  KELTO.CFG\nScanning 10%\rDone\n\n");
}

TEST_F(TestDoublesTest, KeyboardEndsItsScriptAndSystemSleepsWithoutWaiting) {
  ScriptedKeyboard& keyboard = test_.keyboard;
  keyboard.addKeys("q");
  EXPECT_TRUE(keyboard.keyPressed());
  EXPECT_EQ(keyboard.readKey(), 'q');
  EXPECT_FALSE(keyboard.keyPressed());
  EXPECT_EQ(keyboard.readKey(), Keyboard::kEndOfInput);

  ClockReading start;
  start.year = 2023;
  start.month = 12;
  start.day = 31;
  start.dayOfWeek = 0;
  start.hour = 23;
  start.minute = 59;
  start.second = 59;
  start.hundredths = 95;
  test_.system.setClock(start);
  // 50 ms after 23:59:59.95 is midnight, so the carry runs through to the year, and Sunday (0)
  // becomes Monday (1). The keyboard's delay moves the same clock by one more second, yet the two
  // waits are totalled apart.
  test_.system.sleepMs(50);
  keyboard.delayMs(1000);
  ClockReading now = test_.system.now();
  EXPECT_EQ(now.year, 2024);
  EXPECT_EQ(now.month, 1);
  EXPECT_EQ(now.day, 1);
  EXPECT_EQ(now.dayOfWeek, 1);
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(now.second, 1);
  EXPECT_EQ(now.hundredths, 0);
  EXPECT_EQ(test_.system.sleptMs(), 50u);
  EXPECT_EQ(keyboard.delayedMs(), 1000u);
}

TEST_F(TestDoublesTest, RuntimeStopShowsTheCodeAndEndsWithIt) {
  // Were runtimeStop to return, the code would stay -1 and the check would fail.
  int code = -1;
  try {
    runtimeStop(test_.platform, 101, "WriteLog");
  } catch (const ProcessExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(test_.screen.texts(), std::vector<std::string>{"Runtime error 101 at WriteLog"});
}

}  // namespace
}  // namespace kelto::testing
