#include "run/program_config.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "report/activity_log.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

ProgramConfig applyLines(const std::vector<std::string>& lines, std::string_view nodeId = "") {
  RunEnvironment environment;
  environment.nodeId = nodeId;
  ProgramConfig config;
  for (const std::string& line : lines) applyConfigLine(line, environment, config);
  return config;
}

TEST(SubstituteNode, FirstStarNInEitherCase) {
  struct Case {
    const char* path;
    const char* node;
    const char* result;
  };
  const Case cases[] = {
      {"C:\\LOGS\\KELTO*N.LOG", "3", "C:\\LOGS\\KELTO3.LOG"},
      {"C:\\LOGS\\KELTO*n.LOG", "12", "C:\\LOGS\\KELTO12.LOG"},
      {"C:\\RA\\RA*N.LOG", "", "C:\\RA\\RA.LOG"},
      {"*N\\*N.LOG", "4", "4\\*N.LOG"},
      {"C:\\RA\\RA.LOG", "4", "C:\\RA\\RA.LOG"},
      {"TRAILING*", "4", "TRAILING*"},
  };
  for (const Case& c : cases) EXPECT_EQ(substituteNode(c.path, c.node), c.result) << c.path;
}

TEST(ApplyConfigLine, KeywordsAnywhereInTheLineAndValuesAsWritten) {
  ProgramConfig c = applyLines({"SYSTEM=The Net Cafe"});
  EXPECT_EQ(c.systemName, "The Net Cafe");
  EXPECT_TRUE(c.netmail);

  c = applyLines({"ORIGIN=Fidonet in the valley"});
  EXPECT_EQ(c.origin, "Fidonet in the valley");
  EXPECT_TRUE(c.netmail);

  c = applyLines({"SYSTEM=Echo Park BBS"});
  EXPECT_TRUE(c.echoMail);

  c = applyLines({"ORIGIN=The Sysop Shop"});
  EXPECT_EQ(c.sysopName, "The Sysop Shop");
  EXPECT_EQ(c.origin, "The Sysop Shop");

  c = applyLines({"sysop =  John  Doe \t"});
  EXPECT_EQ(c.sysopName, "John  Doe");

  c = applyLines({"MSGBASE=C:\\MSG", "MSGBASE"});
  EXPECT_EQ(c.msgBase, "");

  c = applyLines({"ECHO=NO"});
  EXPECT_TRUE(c.echoMail);

  c = applyLines({"MSGTO=Joe=Bloggs"});
  EXPECT_EQ(c.msgTo, "Joe=Bloggs");

  c = applyLines({"BADNAMEMASK=#!", "BADNAMEMASK=$"});
  EXPECT_EQ(c.badNameMask, "{}[]_.#!$");

  c = applyLines({"EXPANDEDLOG", "CRASH", "KILL", "NET"});
  EXPECT_TRUE(c.expandedLog && c.crash && c.killSent && c.netmail);
  EXPECT_FALSE(c.echoMail);

  c = applyLines({"ORIGIN=" + std::string(60, 'o'), "MAILPATH=" + std::string(90, 'm')});
  EXPECT_EQ(c.origin.size(), 50u);
  EXPECT_EQ(c.mailPath.size(), 90u);  // a path is never cut into another one

  c = applyLines({"LOGFILE=C:\\LOGS\\KELTO*N.LOG"}, "3");
  EXPECT_EQ(c.logFile, "C:\\LOGS\\KELTO3.LOG");

  c = applyLines({"FROMNODE=2:280/1", "TONODE=2:280/2", "SEMAPHORE=C:\\BT\\RESCAN.NOW",
                  "BASETYPE=J", "BOARD=001"});
  EXPECT_EQ(c.fromNode, "2:280/1");
  EXPECT_EQ(c.toNode, "2:280/2");
  EXPECT_EQ(c.semaphorePath, "C:\\BT\\RESCAN.NOW");
  EXPECT_EQ(c.baseType, "J");
  EXPECT_EQ(c.board, "001");
}

TEST(ApplyConfigLine, KeywordsAreFoundUpperCasedThroughTheCodePageTable) {
  // A value with a lower-case national letter still leaves the keyword
  // search to upper-cased text; the value keeps its letters.
  ProgramConfig c = applyLines({"sysop=J\x81rgen"});
  EXPECT_EQ(c.sysopName, "J\x81rgen");
}

TEST(ApplyConfigLine, CopyColumnIsTheLowByteOfA32BitNumber) {
  struct Case {
    const char* value;
    int column;
  };
  const Case cases[] = {{"13", 13}, {"0", 0}, {"abc", 0}, {"269", 13}, {"$1F", 31},
                        {"-1", 255}, {"", 0}, {"12a", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(applyLines({std::string("COPYCOLUMN=") + c.value}).copyColumn, c.column) << c.value;
  }
}

TEST(ApplyConfigLine, NoDropKeepsTheFirstTenValuesAndTheLastOne) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 11; ++i) lines.push_back("NODROP=hangup " + std::to_string(i));
  ProgramConfig c = applyLines(lines);
  ASSERT_EQ(c.noDropTexts.size(), 10u);
  EXPECT_EQ(c.noDropTexts.front(), "hangup 1");
  EXPECT_EQ(c.noDropTexts.back(), "hangup 10");
  EXPECT_EQ(c.lastNoDropText, "hangup 11");

  c = applyLines({"NODROP=" + std::string(30, 'n'), "NODROP="});
  ASSERT_EQ(c.noDropTexts.size(), 1u);
  EXPECT_EQ(c.noDropTexts[0].size(), 25u);
  EXPECT_EQ(c.lastNoDropText, "");
}

class ReadProgramConfigTest : public ::testing::Test {
 protected:
  ReadProgramConfigTest() : log(test.platform, options, environment, config) {
    environment.programDir = scratch.path();
  }

  bool read() { return readProgramConfig(test.platform, log, options, environment, config); }

  ScratchDir scratch;
  TestPlatform test;
  RunOptions options;
  RunEnvironment environment;
  ProgramConfig config;
  FileActivityLog log;
};

TEST_F(ReadProgramConfigTest, CommentsOnlyAtTheFirstCharacterAndAnyLineEnd) {
  scratch.write("KELTO.CFG",
                ";SYSOP=Commented Out\r\n"
                " ;BOARD=002\n"
                "SYSTEM=Lakeside\r"
                "MSGTO=" + std::string(300, 'x') + "\r\n"
                "BASETYPE=H\x1A"
                "NET\r\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(config.sysopName, "The Sysop");
  EXPECT_EQ(config.board, "002");
  EXPECT_EQ(config.systemName, "Lakeside");
  EXPECT_EQ(config.msgTo, std::string(249, 'x'));  // the line is cut to 255
  EXPECT_EQ(config.baseType, "H");
  EXPECT_FALSE(config.netmail);  // after the end-of-file mark
  EXPECT_EQ(test.screen.texts(), std::vector<std::string>{scratch.path() + "KELTO.CFG"});
  EXPECT_FALSE(log.logWritten());
}

TEST_F(ReadProgramConfigTest, MissingFileIsShownAndLogged) {
  options.altConfigPath = scratch.file("OTHER.CFG");
  EXPECT_FALSE(read());
  const std::vector<ScreenLine>& lines = test.screen.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "");
  EXPECT_EQ(lines[1].text, "!  " + scratch.path() + "OTHER.CFG not found, or corrupt...");
  EXPECT_EQ(lines[1].attribute, 12);
  EXPECT_EQ(test.screen.attribute(), 3);
  EXPECT_NE(scratch.read("kelto.log").find(" : Could not open " + scratch.path() + "OTHER.CFG\r\n"),
            std::string::npos);
}

TEST_F(ReadProgramConfigTest, ReadErrorStopsTheProgram) {
  scratch.write("KELTO.CFG", "SYSOP=Sam\r\n");
  test.files.failAlways(FileOp::kRead, "KELTO.CFG", 31);
  try {
    read();
    ADD_FAILURE() << "the run went on";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 31);
  }
}

}  // namespace
}  // namespace kelto::testing
