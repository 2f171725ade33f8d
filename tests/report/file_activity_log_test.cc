/*
 * These tests run the activity log against real files in a scratch directory, with a fake clock
 * and injected file faults. A line passes through the date and time formatting, gets its stamp, is
 * cut to length and is appended to a log whose place is looked up at that moment; a log that
 * doesn't exist is first created with a header. Failures reach a handler that stops the run, or
 * are kept for the caller when no handler is given. The fixture's options, environment and
 * configuration are shared with the log, so tests change them after it has been constructed.
 */
#include "report/file_activity_log.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/files_wrapper.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// Fields not named here keep their defaults; the log's texts show nothing finer than a minute.
ClockReading at(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute) {
  ClockReading clock;
  clock.year = year;
  clock.month = month;
  clock.day = day;
  clock.hour = hour;
  clock.minute = minute;
  return clock;
}

TEST(LogTimeText, HoursFromNoonArePmAndTheMorningKeepsItsHour) {
  struct Case {
    uint8_t hour, minute;
    const char* text;
  };
  // Midnight stays 0 and doesn't become 12, so 0:05 am is five past midnight. Noon keeps its 12
  // and turns pm; from 13 on, 12 is taken off, so 13:38 gives 1:38 pm. Minutes are padded to two
  // digits, hours are not.
  const Case cases[] = {
      {0, 5, "0:05 am"},   {0, 15, "0:15 am"},   {9, 7, "9:07 am"},   {11, 59, "11:59 am"},
      {12, 0, "12:00 pm"}, {12, 30, "12:30 pm"}, {13, 38, "1:38 pm"}, {23, 59, "11:59 pm"},
  };
  for (const Case& c : cases) {
    // The cast makes a failure print the hour as a number, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(logTimeText(at(1995, 10, 7, c.hour, c.minute)), c.text) << int(c.hour);
  }
}

TEST(LogDateText, ShortAndLongForms) {
  // The short form is month, day and two-digit year, each padded: year 2001 ends as 01. The long
  // form leaves the day unpadded.
  EXPECT_EQ(logDateText(LogDateForm::kShort, at(2001, 1, 5, 0, 0)), "01/05/01");
  EXPECT_EQ(logDateText(LogDateForm::kLong, at(2001, 1, 5, 0, 0)), "January 5 2001");
  EXPECT_EQ(logDateText(LogDateForm::kShort, at(1995, 10, 7, 0, 0)), "10/07/95");
  EXPECT_EQ(logDateText(LogDateForm::kLong, at(1995, 12, 31, 0, 0)), "December 31 1995");
}

class FileActivityLogTest : public ::testing::Test {
 protected:
  // The handler passes a failure to runtimeStop, which under the test platform throws ProcessExit,
  // so the failure tests can catch the end of the run and read its code.
  FileActivityLogTest()
      : log(test.platform, options, environment, config,
            [this](const RuntimeError& error) { runtimeStop(test.platform, error); }) {
    // Set after the log was constructed, which works because the log reads the directory when it
    // writes a line.
    environment.programDir = scratch.path();
    test.system.setClock(at(1995, 10, 7, 13, 38));
  }

  ScratchDir scratch;
  TestPlatform test;
  RunOptions options;
  RunEnvironment environment;
  ProgramConfig config;
  // Must stay the last member: it is built from those above it, and members are constructed in
  // order of declaration and destroyed in reverse.
  FileActivityLog log;
};

TEST_F(FileActivityLogTest, FirstLineCreatesTheFileWithItsHeaderInLowerCase) {
  log.logLine("Log Scanned: C:\\RA\\RA.LOG");
  // Past midnight on purpose: the second line takes the new date while the header keeps the day of
  // creation.
  test.system.setClock(at(1995, 10, 8, 0, 5));
  log.logLine("second");
  log.logBlankLine();
  EXPECT_TRUE(log.logWritten());
  EXPECT_EQ(scratch.read("kelto.log"), "Kelto Activity Log - Created: October 7 1995\r\n" +
                                           std::string(53, '-') +
                                           "\r\n"
                                           ">  10/07/95 - 1:38 pm : Log Scanned: C:\\RA\\RA.LOG\r\n"
                                           ">  10/08/95 - 0:05 am : second\r\n"
                                           "\r\n");
}

TEST_F(FileActivityLogTest, NoLogWritesNothingAtAll) {
  // The option is switched on after construction and still holds, for text and blank lines alike.
  options.noLog = true;
  log.logLine("anything");
  log.logBlankLine();
  EXPECT_FALSE(log.logWritten());
  EXPECT_FALSE(scratch.exists("kelto.log"));
}

TEST_F(FileActivityLogTest, TheLocationIsWorkedOutForEveryLine) {
  log.logLine("before the configuration");
  // From here the next line goes to the new file, which gets a header of its own; the earlier line
  // is not copied over.
  config.logFile = scratch.file("OTHER.LOG");
  log.logLine("after it");
  EXPECT_NE(scratch.read("kelto.log").find("before the configuration"), std::string::npos);
  EXPECT_EQ(scratch.read("OTHER.LOG").find("before"), std::string::npos);
  EXPECT_NE(scratch.read("OTHER.LOG").find(": after it\r\n"), std::string::npos);
  EXPECT_EQ(scratch.read("OTHER.LOG").rfind("Kelto Activity Log - Created: ", 0), 0u);
}

// The header is made once a run; a log another program removed between two
// lines is made again, with its header, by the next one.
TEST_F(FileActivityLogTest, LogRemovedBetweenLinesIsMadeAgainWithItsHeader) {
  log.logLine("one");
  ASSERT_TRUE(std::filesystem::remove(scratch.file("kelto.log")));
  log.logLine("two");
  EXPECT_EQ(scratch.read("kelto.log"), "Kelto Activity Log - Created: October 7 1995\r\n" +
                                           std::string(53, '-') +
                                           "\r\n"
                                           ">  10/07/95 - 1:38 pm : two\r\n");
}

TEST_F(FileActivityLogTest, LongLinesAreCutTo255CharactersBeforeTheLineEnd) {
  // An existing file, even an empty one, gets no header, so its whole content is the one line
  // under test.
  scratch.write("kelto.log", "");
  log.logLine(std::string(300, 'x'));
  const std::string line = scratch.read("kelto.log");
  // The limit counts the stamp: 24 characters of stamp leave room for 231 of the 300 x's, making
  // 255, and the line end adds 2 for a file of 257.
  ASSERT_EQ(line.size(), 255u + 2u);
  EXPECT_EQ(line.substr(0, 24), ">  10/07/95 - 1:38 pm : ");
  EXPECT_EQ(line.substr(253), "xx\r\n");
}

TEST_F(FileActivityLogTest, EachLineIsOneAppend) {
  scratch.write("kelto.log", "old\r\n");
  log.logLine("one");
  log.logBlankLine();
  // Two lines, two writes: text and line end must go out together, or another program appending to
  // the same log could get in between them.
  EXPECT_EQ(test.files.calls(FileOp::kWrite, "kelto.log"), 2);
  EXPECT_EQ(scratch.read("kelto.log"), "old\r\n>  10/07/95 - 1:38 pm : one\r\n\r\n");
}

TEST_F(FileActivityLogTest, FailuresStopTheProgramWithTheirCodeOnLinux) {
  struct Case {
    FileOp op;
    uint16_t code;
  };
  for (const Case& c :
       {Case{FileOp::kWrite, errc::kDiskFull}, Case{FileOp::kClose, errc::kInvalidHandle}}) {
    scratch.write("kelto.log", "");
    // Without this the write fault of the first round would still be set in the second and hide
    // the close fault.
    test.files.clearFaults();
    test.files.failAlways(c.op, "kelto.log", c.code);
    try {
      log.logLine("lost");
      // Reached only when logLine returns, so a failure that goes unnoticed fails the test.
      ADD_FAILURE() << "the run went on";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.code, c.code);
    }
    ASSERT_FALSE(test.screen.lines().empty());
    const std::string& stop = test.screen.lines().back().text;
    EXPECT_EQ(stop.rfind("Runtime error " + std::to_string(c.code) + " at activity log ", 0), 0u);
    const std::string named = ": " + scratch.path() + "kelto.log";
    // Compares the end of the text. The min keeps the subtraction from wrapping round when the
    // message is shorter than the expected ending.
    EXPECT_EQ(stop.substr(stop.size() - std::min(stop.size(), named.size())), named);
  }
  // A line counts as written only once the close has succeeded too.
  EXPECT_FALSE(log.logWritten());
}

TEST_F(FileActivityLogTest, MissingDirectoryStopsWithCode3NamingTheFileOnLinux) {
  config.logFile = scratch.file("nowhere/KELTO.LOG");
  try {
    log.logLine("lost");
    ADD_FAILURE() << "the run went on";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 3);
  }
  // Not the program directory: no word of KELTO_HOME.
  EXPECT_EQ(test.screen.texts(), std::vector<std::string>{"Runtime error 3 at activity log "
                                                          "create: " +
                                                          scratch.path() + "nowhere/KELTO.LOG"});
}

TEST_F(FileActivityLogTest, ProgramDirectoryThatCannotBeWrittenNamesKeltoHomeOnLinux) {
  // A new log starts as a uniquely named work file, so the fault strikes there, yet the message
  // names the log itself. The hint must come before the error line, which ends the run.
  test.files.failAlways(FileOp::kCreateUnique, "", errc::kAccessDenied);
  try {
    log.logLine("lost");
    ADD_FAILURE() << "the run went on";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 5);
  }
  EXPECT_EQ(test.screen.texts(),
            (std::vector<std::string>{
                "!  The program directory " + scratch.path() +
                    " cannot be written: set KELTO_HOME to a directory the BBS's user can write",
                "Runtime error 5 at activity log create: " + scratch.path() + "kelto.log"}));
}

TEST(FileActivityLog, WithoutAHandlerTheFirstFailureIsKept) {
  ScratchDir scratch;
  TestPlatform test;
  RunOptions options;
  RunEnvironment environment;
  environment.programDir = scratch.path();
  ProgramConfig config;
  config.logFile = scratch.file("nowhere/KELTO.LOG");
  // With no handler a failing logLine returns normally, so the caller has to ask failure() to
  // learn that the line was lost.
  FileActivityLog log(test.platform, options, environment, config);
  log.logLine("lost");
  log.logLine("lost too");
  EXPECT_EQ(log.failure().code, errc::kPathNotFound);
  EXPECT_EQ(log.failure().place, "activity log create");
  EXPECT_EQ(log.failure().path, scratch.path() + "nowhere/KELTO.LOG");
  EXPECT_FALSE(log.logWritten());
}

TEST_F(FileActivityLogTest, ControlCharactersOfAnEventBecomeBlanks) {
  // A caller's name must not clear the screen of whoever reads the log, nor
  // end it early for a DOS reader.
  log.logLine(
      "VIP Caller: John\x1b[2J\x07"
      "Doe\x1a!\r\n");
  // Each control character becomes exactly one blank, including the caller's own line end, which
  // leaves two blanks before the log's. The printable rest of the escape sequence, [2J, stays as
  // harmless text.
  const std::string text = scratch.read("kelto.log");
  EXPECT_NE(text.find(" : VIP Caller: John [2J Doe !  \r\n"), std::string::npos) << text;
}

// The current directory on another disk than the log: a file made there
// could never be renamed into the log's place.
class CurrentDirectoryElsewhere : public FilesWrapper {
 public:
  using FilesWrapper::FilesWrapper;
  Result<std::string> createUnique(std::string_view directory, FileHandle* handle) override {
    // An empty directory means the current one; every other directory goes through to the wrapped
    // files.
    if (directory.empty()) return Status(errc::kNotSameDevice);
    return target().createUnique(directory, handle);
  }
};

TEST_F(FileActivityLogTest, DriveRelativeLogIsCreatedOnItsOwnDrive) {
  scratch.makeDirectory("c");
  // Maps drive C to a directory of its own, apart from the program directory.
  test.system.setEnv("KELTO_DRIVE_C", scratch.file("c"));
  CurrentDirectoryElsewhere files(test.files);
  Platform platform{files, test.system, test.screen, test.keyboard};
  FileActivityLog driveLog(platform, options, environment, config);
  // No backslash follows the colon, so the name has no directory part beyond its drive. The work
  // file must still be made in the directory drive C maps to, not in the current one.
  config.logFile = "C:KELTO.LOG";
  driveLog.logLine("on drive C");
  EXPECT_EQ(scratch.read("c/KELTO.LOG"), "Kelto Activity Log - Created: October 7 1995\r\n" +
                                             std::string(53, '-') +
                                             "\r\n>  10/07/95 - 1:38 pm : on drive C\r\n");
  int names = 0;  // no work file is left beside it
  // Names beginning with a dot are skipped, which leaves out the directory's own two entries. If
  // the directory can't be opened the count stays 0 and the check below fails.
  if (DIR* dir = ::opendir(scratch.file("c").c_str())) {
    while (dirent* entry = ::readdir(dir)) names += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  EXPECT_EQ(names, 1);
}

}  // namespace
}  // namespace kelto::testing
