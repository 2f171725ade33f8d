/*
 * Checks the configuration reader from the inside out: first the node number put into a path, then
 * single lines applied to a ProgramConfig, then whole files read from a scratch directory. The
 * line tests go through applyLines(), which needs no platform, while the file tests use a fixture
 * with a screen and an activity log. Expected values that no line in a test has set, such as "The
 * Sysop", are the defaults of ProgramConfig.
 */
#include "run/program_config.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "report/file_activity_log.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// Applies all lines to one configuration, so a later line meets what an earlier one set. The kind
// that each line returns is dropped here; WhatEachLineIs checks it.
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
  // An empty node removes the marker, so RA*N.LOG becomes RA.LOG. Only the first marker is
  // replaced, and a star that ends the path has no N after it and stays.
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

TEST(ApplyConfigLine, KeywordOnlyAtTheLineStartAndValuesAsWritten) {
  // Values never switch other settings on.
  ProgramConfig c = applyLines({"SYSTEM=The Network Nine BBS", "ORIGIN=Fidonet in the valley"});
  EXPECT_EQ(c.systemName, "The Network Nine BBS");
  EXPECT_EQ(c.origin, "Fidonet in the valley");
  EXPECT_FALSE(c.netmail);

  // Both values contain keywords, ECHO and SYSOP. The name checked below is the default, which a
  // keyword found inside the ORIGIN value would have replaced.
  c = applyLines({"SYSTEM=Echo Valley BBS", "ORIGIN=The Sysop Shop"});
  EXPECT_FALSE(c.echoMail);
  EXPECT_EQ(c.sysopName, "The Sysop");

  c = applyLines({"MSGBASE=C:\\JAM\\SYSOP"});
  EXPECT_EQ(c.msgBase, "C:\\JAM\\SYSOP");
  EXPECT_EQ(c.sysopName, "The Sysop");

  // Blanks around the keyword and around the value are dropped, but the two inside the name stay.
  c = applyLines({"  sysop =  John  Doe \t"});
  EXPECT_EQ(c.sysopName, "John  Doe");

  // A keyword without "=" counts as one with an empty value, so the second line clears the path.
  c = applyLines({"MSGBASE=C:\\MSG", "MSGBASE"});
  EXPECT_EQ(c.msgBase, "");

  // The line is split at the first "=" only; later ones belong to the value.
  c = applyLines({"MSGTO=Joe=Bloggs"});
  EXPECT_EQ(c.msgTo, "Joe=Bloggs");

  // This setting adds up: "#!" and then "$" are put behind the default "{}[]_.", where other
  // settings are replaced.
  c = applyLines({"BADNAMEMASK=#!", "BADNAMEMASK=$"});
  EXPECT_EQ(c.badNameMask, "{}[]_.#!$");

  c = applyLines({"ORIGIN=" + std::string(60, 'o'), "MAILPATH=" + std::string(90, 'm')});
  EXPECT_EQ(c.origin.size(), 50u);
  EXPECT_EQ(c.mailPath.size(), 90u);  // a path is never cut into another one

  c = applyLines({"LOGFILE=C:\\LOGS\\KELTO*N.LOG"}, "3");
  EXPECT_EQ(c.logFile, "C:\\LOGS\\KELTO3.LOG");

  // A semicolon starts a comment only at the start of a line, so the one after 010 stays in the
  // value.
  c = applyLines({"FROMNODE=2:280/1", "TONODE=2:280/2", "SEMAPHORE=C:\\BT\\RESCAN.NOW",
                  "BASETYPE=J", "BOARD=010 ; sysop board"});
  EXPECT_EQ(c.fromNode, "2:280/1");
  EXPECT_EQ(c.toNode, "2:280/2");
  EXPECT_EQ(c.semaphorePath, "C:\\BT\\RESCAN.NOW");
  EXPECT_EQ(c.baseType, "J");
  EXPECT_EQ(c.board, "010 ; sysop board");
}

TEST(ApplyConfigLine, WhatEachLineIs) {
  struct Case {
    const char* line;
    ConfigLine kind;
  };
  // The whole word before "=" must match, so NETMAIL is ignored and not taken for NET. Blanks
  // before a keyword or a semicolon do not change what the line is.
  const Case cases[] = {
      {"SYSOP=Sam", ConfigLine::kSetting},      {"  \tnet", ConfigLine::kSetting},
      {"ECHO = yes", ConfigLine::kSetting},     {"MSGBASE", ConfigLine::kSetting},
      {"", ConfigLine::kBlankOrComment},        {" \t ", ConfigLine::kBlankOrComment},
      {"; SYSOP=x", ConfigLine::kBlankOrComment}, {"   ;BOARD=002", ConfigLine::kBlankOrComment},
      {"SYSPO=Sam", ConfigLine::kIgnored},      {"NETMAIL=yes", ConfigLine::kIgnored},
      {"MY SYSOP=Sam", ConfigLine::kIgnored},   {"=SYSOP", ConfigLine::kIgnored},
  };
  for (const Case& c : cases) {
    ProgramConfig config;
    EXPECT_EQ(applyConfigLine(c.line, RunEnvironment(), config), c.kind) << c.line;
  }
}

TEST(ApplyConfigLine, FlagsWithANoValueStayOff) {
  struct Case {
    const char* value;
    bool on;
  };
  // An empty entry is the bare keyword, which turns the flag on. Only no, off, false and 0 keep it
  // off, in either case and with blanks around them. The whole value is compared, so "nope" turns
  // the flag on.
  const Case cases[] = {{"", true},     {"=YES", true},  {"=no", false}, {"=No", false},
                        {"=OFF", false}, {"=false", false}, {"=0", false}, {"=1", true},
                        {"= off ", false}, {"=nope", true}};
  for (const Case& c : cases) {
    for (const char* keyword : {"NET", "ECHO", "CRASH", "KILL", "EXPANDEDLOG"}) {
      ProgramConfig config = applyLines({std::string(keyword) + c.value});
      // Counting all five flags shows that a keyword turns on one and leaves the other four alone.
      const bool flags[] = {config.netmail, config.echoMail, config.crash, config.killSent,
                            config.expandedLog};
      EXPECT_EQ(std::count(std::begin(flags), std::end(flags), true), c.on ? 1 : 0)
          << keyword << c.value;
    }
  }
  // The later line wins, as for every other setting.
  EXPECT_FALSE(applyLines({"ECHO", "ECHO=NO"}).echoMail);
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
  // 269 is 256 + 13, so its low byte is 13, and -1 has all bits set, which gives 255. A dollar
  // sign marks a hexadecimal number. Text that is not a number as a whole gives 0, so "12a" does
  // not become 12.
  const Case cases[] = {{"13", 13}, {"0", 0}, {"abc", 0}, {"269", 13}, {"$1F", 31},
                        {"-1", 255}, {"", 0}, {"12a", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(applyLines({std::string("COPYCOLUMN=") + c.value}).copyColumn, c.column) << c.value;
  }
}

TEST(ApplyConfigLine, NoDropKeepsTheFirstTenValuesAndTheLastOne) {
  std::vector<std::string> lines;
  // The eleventh value finds the list full and goes into lastNoDropText alone.
  for (int i = 1; i <= 11; ++i) lines.push_back("NODROP=hangup " + std::to_string(i));
  ProgramConfig c = applyLines(lines);
  ASSERT_EQ(c.noDropTexts.size(), 10u);
  EXPECT_EQ(c.noDropTexts.front(), "hangup 1");
  EXPECT_EQ(c.noDropTexts.back(), "hangup 10");
  EXPECT_EQ(c.lastNoDropText, "hangup 11");

  // A value is cut to 25 characters. The empty one is not added to the list, yet it still replaces
  // the last value.
  c = applyLines({"NODROP=" + std::string(30, 'n'), "NODROP="});
  ASSERT_EQ(c.noDropTexts.size(), 1u);
  EXPECT_EQ(c.noDropTexts[0].size(), 25u);
  EXPECT_EQ(c.lastNoDropText, "");
}

// Reads real files. With altConfigPath left empty a test gets KELTO.CFG from the scratch
// directory.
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
  // Has to stay below the members its constructor is given, since members are built in the order
  // of declaration.
  FileActivityLog log;
};

TEST_F(ReadProgramConfigTest, CommentsAndAnyLineEnd) {
  // The lines end with CR LF, LF alone and CR alone, and each of these must end a line. BASETYPE=H
  // has no line end, only the byte 0x1A, and still counts.
  scratch.write("KELTO.CFG",
                ";SYSOP=Commented Out\r\n"
                " ;BOARD=002\n"
                "SYSTEM=Lakeside\r"
                "MSGTO=" + std::string(300, 'x') + "\r\n"
                "BASETYPE=H\x1A"
                "NET\r\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(config.sysopName, "The Sysop");
  EXPECT_EQ(config.board, "");
  EXPECT_EQ(config.systemName, "Lakeside");
  // "MSGTO=" takes 6 of the 255 characters, which leaves 249 for the value.
  EXPECT_EQ(config.msgTo, std::string(249, 'x'));  // the line is cut to 255
  EXPECT_EQ(config.baseType, "H");
  EXPECT_FALSE(config.netmail);  // after the end-of-file mark
  // The path is the only line shown, so the 51 characters cut from the MSGTO line were dropped and
  // not read as a line of their own.
  EXPECT_EQ(test.screen.texts(), std::vector<std::string>{scratch.path() + "KELTO.CFG"});
  EXPECT_FALSE(log.logWritten());
}

TEST_F(ReadProgramConfigTest, IgnoredLinesAreShownAndLoggedWithTheirNumber) {
  options.altConfigPath = scratch.file("OTHER.CFG");
  scratch.write("OTHER.CFG", "; mine\r\n\r\nSYSPO=Sam\r\nSYSOP=Sam\r\nBOARD 7 please\r\nEcho\r\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(config.sysopName, "Sam");
  EXPECT_EQ(config.board, "");
  EXPECT_TRUE(config.echoMail);
  const std::vector<ScreenLine>& lines = test.screen.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "!  OTHER.CFG line 3 ignored: SYSPO=Sam");
  EXPECT_EQ(lines[1].attribute, 14);
  EXPECT_EQ(test.screen.attribute(), 3);
  EXPECT_NE(scratch.read("kelto.log").find(" : OTHER.CFG line 3 ignored: SYSPO=Sam\r\n"),
            std::string::npos);
}

TEST_F(ReadProgramConfigTest, MissingFileIsShownAndLoggedWithItsReasonOnLinux) {
  options.altConfigPath = scratch.file("OTHER.CFG");
  EXPECT_FALSE(read());
  const std::string reason = "Reason: no such file, host path " + scratch.path() + "OTHER.CFG";
  const std::vector<ScreenLine>& lines = test.screen.lines();
  // A failed open shows an empty line, the error and the reason, without the path line that a good
  // read starts with.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "");
  EXPECT_EQ(lines[1].text, "!  " + scratch.path() + "OTHER.CFG not found, or corrupt...");
  EXPECT_EQ(lines[1].attribute, 12);
  EXPECT_EQ(lines[2].text, "!  " + reason);
  EXPECT_EQ(test.screen.attribute(), 3);
  EXPECT_NE(scratch.read("kelto.log").find(" : Could not open " + scratch.path() +
                                           "OTHER.CFG\r\n>  "),
            std::string::npos);
  EXPECT_NE(scratch.read("kelto.log").find(" : " + reason + "\r\n"), std::string::npos);
}

TEST_F(ReadProgramConfigTest, ReadErrorStopsTheProgram) {
  scratch.write("KELTO.CFG", "SYSOP=Sam\r\n");
  test.files.failAlways(FileOp::kRead, "KELTO.CFG", 31);
  try {
    read();
    // A read error must not come back as false, as a missing file does; it has to leave through
    // ProcessExit.
    ADD_FAILURE() << "the run went on";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 31);
  }
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

TEST_F(ReadProgramConfigTest, ANotifyLineLongerThanALineIsMarkedCutNotTakenShort) {
  // "NOTIFY=" is 7 characters, so 248 more fill the 255 exactly. The "b" added further down makes
  // 256, one too many.
  const std::string exact = "NOTIFY=" + std::string(248, 'a');  // 255: whole
  scratch.write("KELTO.CFG", exact + "\r\nNOTIFYWAIT=30\r\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(config.notify, std::string(248, 'a'));
  EXPECT_FALSE(config.notifyCut);
  EXPECT_EQ(config.notifyWaitSeconds, 30u);

  // The fixture's configuration is used again, so it is reset first; otherwise the 30 seconds from
  // above would still stand and the default of 10 could not be seen.
  config = ProgramConfig();
  scratch.write("KELTO.CFG", exact + "b\r\nSYSOP=Sam\r\n");
  ASSERT_TRUE(read());
  EXPECT_TRUE(config.notifyCut);
  EXPECT_EQ(config.notifyWaitSeconds, 10u);  // the default
  // A later NOTIFY line that fits stands in its place.
  config = ProgramConfig();
  scratch.write("KELTO.CFG", exact + "b\r\nNOTIFY=mail.sh\r\n");
  ASSERT_TRUE(read());
  // The later line has to clear the mark as well as replace the text.
  EXPECT_FALSE(config.notifyCut);
  EXPECT_EQ(config.notify, "mail.sh");
}

}  // namespace
}  // namespace kelto::testing
