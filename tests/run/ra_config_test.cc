/*
 * Checks how the two paths Kelto needs are taken from CONFIG.RA, first from a record in memory and
 * then from a file in a scratch directory. The fixture builder makes the records, and
 * FaultyFiles-style faults set on test.files stand for a refused open or a failing read. A refused
 * open and an empty log path return false after a message, while a short record or a read error
 * leaves through ProcessExit.
 */
#include "run/ra_config.h"

#include <string>

#include <gtest/gtest.h>

#include "fixtures/ra_config.h"
#include "platform/testing/test_platform.h"
#include "report/file_activity_log.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

TEST(DecodeRaConfigRecord, TakesBothFieldsAsTheFixtureLaysThemOut) {
  RaConfig raConfig;
  // Blanks are trimmed before the directory is cut to 60 characters: 3 for the drive and root,
  // then 57 of the 70 Ds. Cutting first would count the two leading blanks and leave only 55.
  const std::string longDir = "  C:\\" + std::string(70, 'D') + " \t";
  decodeRaConfigRecord(fixtures::buildRaConfig({longDir, "C:\\RA\\RA*N.LOG"}), "2", raConfig);
  EXPECT_EQ(raConfig.logPath, "C:\\RA\\RA2.LOG");
  EXPECT_EQ(raConfig.userIndexDir, "C:\\" + std::string(57, 'D'));

  // The length byte decides, not what follows it.
  std::string record = fixtures::buildRaConfig({"", ""});
  fixtures::putLengthPrefixed(record, kRaConfigLogPathOffset, "C:\\RA\\RA.LOG");
  // The path has 12 characters; with a length of 5 only "C:\RA" may be taken, though the other
  // bytes are still in the record.
  record[kRaConfigLogPathOffset] = 5;
  decodeRaConfigRecord(record, "", raConfig);
  EXPECT_EQ(raConfig.logPath, "C:\\RA");
  // raConfig still holds the directory from the first record, so an empty field has to overwrite
  // it.
  EXPECT_EQ(raConfig.userIndexDir, "");
}

class ReadRaConfigTest : public ::testing::Test {
 protected:
  ReadRaConfigTest() : log(test.platform, options, environment, config) {
    environment.programDir = scratch.path();
    // The directory is given with a backslash, so opening the file depends on the platform turning
    // it into the host path with "ra/".
    environment.raDir = scratch.path() + "ra\\";
    scratch.makeDirectory("ra");
  }

  bool read() { return readRaConfig(test.platform, log, environment, raConfig); }

  ScratchDir scratch;
  TestPlatform test;
  RunOptions options;
  RunEnvironment environment;
  ProgramConfig config;
  RaConfig raConfig;
  FileActivityLog log;
};

TEST_F(ReadRaConfigTest, OpensForReadAndWriteAndShowsThePath) {
  scratch.write("ra/CONFIG.RA", fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"}));
  ASSERT_TRUE(read());
  EXPECT_EQ(raConfig.configPath, scratch.path() + "ra\\CONFIG.RA");
  EXPECT_EQ(raConfig.logPath, "C:\\RA\\RA.LOG");
  EXPECT_EQ(raConfig.userIndexDir, "C:\\RA");
  EXPECT_EQ(test.screen.texts(), std::vector<std::string>{scratch.path() + "ra\\CONFIG.RA"});
  // The file is opened for writing too, but nothing may be written to it, and it is closed once.
  EXPECT_EQ(test.files.calls(FileOp::kWrite, "CONFIG.RA"), 0);
  EXPECT_EQ(test.files.calls(FileOp::kClose, "CONFIG.RA"), 1);
}

TEST_F(ReadRaConfigTest, RefusedOpenIsShownAndLoggedOnLinux) {
  scratch.write("ra/CONFIG.RA", fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"}));
  // The file is there, so the refusal itself is tested, and the reason must be access denied, not
  // a missing file.
  test.files.failAlways(FileOp::kOpen, "CONFIG.RA", errc::kAccessDenied);  // read-only
  test.screen.setAttribute(3);
  EXPECT_FALSE(read());
  const std::string path = scratch.path() + "ra\\CONFIG.RA";
  const std::string reason = "Reason: access denied, host path " + scratch.path() + "ra/CONFIG.RA";
  ASSERT_EQ(test.screen.lines().size(), 3u);
  EXPECT_EQ(test.screen.lines()[1].text,
            "!  Error opening " + path + ": check RA (Kelto only reads CONFIG.RA)");
  EXPECT_EQ(test.screen.lines()[1].attribute, 12);
  EXPECT_EQ(test.screen.lines()[2].text, "!  " + reason);
  EXPECT_EQ(test.screen.lines()[2].attribute, 12);
  // The startup attribute is expected at the end, not the 3 set before the call.
  EXPECT_EQ(test.screen.attribute(), test.screen.startupAttribute());
  EXPECT_NE(scratch.read("kelto.log").find(" : Error opening " + path + ": check RA"),
            std::string::npos);
  EXPECT_NE(scratch.read("kelto.log").find(" : " + reason + "\r\n"), std::string::npos);
}

TEST_F(ReadRaConfigTest, EmptyLogPathEndsTheRunWithoutLogging) {
  scratch.write("ra/CONFIG.RA", fixtures::buildRaConfig({"C:\\RA", ""}));
  EXPECT_FALSE(read());
  const std::vector<ScreenLine>& lines = test.screen.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].text, "!  No RA log file defined");
  EXPECT_EQ(lines[1].attribute, 12);
  EXPECT_EQ(lines[2].text, "!  Program requires a logfile");
  EXPECT_EQ(lines[2].attribute, 12);
  EXPECT_EQ(lines[3].text, "!  Kelto aborting......");
  EXPECT_EQ(lines[3].attribute, 14);
  EXPECT_EQ(test.screen.attribute(), test.screen.startupAttribute());
  EXPECT_FALSE(log.logWritten());
}

TEST_F(ReadRaConfigTest, ShortRecordOrReadErrorStopsTheProgram) {
  struct Case {
    size_t size;
    uint16_t failRead;
    int code;
  };
  // A record of 6330 bytes is too short and ends with code 100, as an empty file does. The third
  // row has one byte more and a read fault, whose number 31 becomes the exit code.
  for (const Case& c : {Case{6330, 0, 100}, Case{0, 0, 100}, Case{6331, 31, 31}}) {
    scratch.write("ra/CONFIG.RA",
                  fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"}).substr(0, c.size));
    // Faults stay set until cleared, so a row placed after the one with a read fault would
    // otherwise fail for the wrong reason.
    test.files.clearFaults();
    if (c.failRead != 0) test.files.failAlways(FileOp::kRead, "CONFIG.RA", c.failRead);
    try {
      read();
      ADD_FAILURE() << "the run went on";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.code, c.code) << c.size;
    }
  }
}

}  // namespace
}  // namespace kelto::testing
