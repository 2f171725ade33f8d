/*
 * Loads the program configuration from real files in a scratch directory and checks what that
 * leaves in the settings, on the screen and in kelto.log. The fixture makes the scratch directory
 * the program directory, so KELTO.CFG and the log are both looked for there, while altConfigPath
 * names another file to read.
 */
#include "run/config_lines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "report/file_activity_log.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

class LoadProgramConfigTest : public ::testing::Test {
 protected:
  LoadProgramConfigTest() : log(test.platform, options, environment, config) {
    environment.programDir = scratch.path();
  }

  bool load() { return loadProgramConfig(test.platform, log, options, environment, config); }

  ScratchDir scratch;
  TestPlatform test;
  RunOptions options;
  RunEnvironment environment;
  ProgramConfig config;
  // Members are built in the order they are declared, and the constructor of the log is given four
  // of those above, so it has to stay below them.
  FileActivityLog log;
};

TEST_F(LoadProgramConfigTest, PathThenIgnoredLinesShownAndLogged) {
  options.altConfigPath = scratch.file("OTHER.CFG");
  scratch.write("OTHER.CFG", "; mine\r\n\r\nSYSPO=Sam\r\nSYSOP=Sam\r\n");
  ASSERT_TRUE(load());
  EXPECT_EQ(config.sysopName, "Sam");
  const std::vector<ScreenLine>& lines = test.screen.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, scratch.path() + "OTHER.CFG");
  EXPECT_EQ(lines[1].text, "!  OTHER.CFG line 3 ignored: SYSPO=Sam");
  EXPECT_EQ(lines[1].attribute, 14);
  EXPECT_EQ(test.screen.attribute(), 3);
  EXPECT_NE(scratch.read("kelto.log").find(" : OTHER.CFG line 3 ignored: SYSPO=Sam\r\n"),
            std::string::npos);
}

TEST_F(LoadProgramConfigTest, MissingFileIsShownAndLoggedWithItsReasonOnLinux) {
  options.altConfigPath = scratch.file("OTHER.CFG");
  EXPECT_FALSE(load());
  // The same reason text is expected on the screen, after "!  ", and in the log, after " : ".
  const std::string reason = "Reason: no such file, host path " + scratch.path() + "OTHER.CFG";
  const std::vector<ScreenLine>& lines = test.screen.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "");
  EXPECT_EQ(lines[1].text, "!  " + scratch.path() + "OTHER.CFG not found, or corrupt...");
  EXPECT_EQ(lines[1].attribute, 12);
  EXPECT_EQ(lines[2].text, "!  " + reason);
  EXPECT_EQ(test.screen.attribute(), 3);
  EXPECT_NE(
      scratch.read("kelto.log").find(" : Could not open " + scratch.path() + "OTHER.CFG\r\n>  "),
      std::string::npos);
  EXPECT_NE(scratch.read("kelto.log").find(" : " + reason + "\r\n"), std::string::npos);
}

TEST_F(LoadProgramConfigTest, ReadErrorStopsTheProgramOnLinux) {
  scratch.write("KELTO.CFG", "SYSOP=Sam\r\n");
  // The file exists and opens, so only the read fails. Its error number 31 becomes both the exit
  // code and the number in the message.
  test.files.failAlways(FileOp::kRead, "KELTO.CFG", 31);
  try {
    load();
    ADD_FAILURE() << "the run went on";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 31);
  }
  EXPECT_EQ(test.screen.texts().back(), "Runtime error 31 at reading the program configuration: " +
                                            scratch.path() + "KELTO.CFG");
}

}  // namespace
}  // namespace kelto::testing
