/*
 * Checks how configuration text becomes a ProgramConfig. applyConfigLine takes one line, looks for
 * a keyword at its start and stores the value; readProgramConfig does this for a whole file and
 * also returns the open code, the read error and the ignored lines. Lines act on one config in
 * order, so a later line can replace, extend or clear what an earlier one set. The first tests
 * work on single lines, and the fixture further down reads files from a scratch directory.
 */
#include "shared/program_config.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// Starts from a default config, so a setting that no line touches shows its default, such as The
// Sysop for sysopName. nodeId is what takes the place of *N in LOGFILE.
ProgramConfig applyLines(const std::vector<std::string>& lines, std::string_view nodeId = "") {
  RunEnvironment environment;
  environment.nodeId = nodeId;
  ProgramConfig config;
  for (const std::string& line : lines) applyConfigLine(line, environment, config);
  return config;
}

// With node 4, *N\*N.LOG keeps its second marker. An empty node takes the marker out, and a star
// without an N after it stays.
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

// The texts carry keywords inside values: NET in Network, ECHO in Echo Valley, SYSOP at the end of
// a path. Looking for them anywhere in the line would switch flags on or change sysopName.
TEST(ApplyConfigLine, KeywordOnlyAtTheLineStartAndValuesAsWritten) {
  // Values never switch other settings on.
  ProgramConfig c = applyLines({"SYSTEM=The Network Nine BBS", "ORIGIN=Fidonet in the valley"});
  EXPECT_EQ(c.systemName, "The Network Nine BBS");
  EXPECT_EQ(c.origin, "Fidonet in the valley");
  EXPECT_FALSE(c.netmail);

  c = applyLines({"SYSTEM=Echo Valley BBS", "ORIGIN=The Sysop Shop"});
  EXPECT_FALSE(c.echoMail);
  EXPECT_EQ(c.sysopName, "The Sysop");

  c = applyLines({"MSGBASE=C:\\JAM\\SYSOP"});
  EXPECT_EQ(c.msgBase, "C:\\JAM\\SYSOP");
  EXPECT_EQ(c.sysopName, "The Sysop");

  // Blanks around the keyword and at both ends of the value go; the two inside the name stay.
  c = applyLines({"  sysop =  John  Doe \t"});
  EXPECT_EQ(c.sysopName, "John  Doe");

  // A keyword without an equals sign has an empty value and clears what the line before it set.
  c = applyLines({"MSGBASE=C:\\MSG", "MSGBASE"});
  EXPECT_EQ(c.msgBase, "");

  // The first equals sign ends the keyword; a later one belongs to the value.
  c = applyLines({"MSGTO=Joe=Bloggs"});
  EXPECT_EQ(c.msgTo, "Joe=Bloggs");

  // BADNAMEMASK adds to the mask instead of replacing it: the default {}[]_. is followed by #! and
  // then by $.
  c = applyLines({"BADNAMEMASK=#!", "BADNAMEMASK=$"});
  EXPECT_EQ(c.badNameMask, "{}[]_.#!$");

  c = applyLines({"ORIGIN=" + std::string(60, 'o'), "MAILPATH=" + std::string(90, 'm')});
  EXPECT_EQ(c.origin.size(), 50u);
  EXPECT_EQ(c.mailPath.size(), 90u);  // a path is never cut into another one

  c = applyLines({"LOGFILE=C:\\LOGS\\KELTO*N.LOG"}, "3");
  EXPECT_EQ(c.logFile, "C:\\LOGS\\KELTO3.LOG");

  c = applyLines({"FROMNODE=2:280/1", "TONODE=2:280/2", "SEMAPHORE=C:\\BT\\RESCAN.NOW",
                  "BASETYPE=J", "BOARD=010 ; sysop board"});
  EXPECT_EQ(c.fromNode, "2:280/1");
  EXPECT_EQ(c.toNode, "2:280/2");
  EXPECT_EQ(c.semaphorePath, "C:\\BT\\RESCAN.NOW");
  EXPECT_EQ(c.baseType, "J");
  // A semicolon starts a comment at the beginning of a line but not inside a value, so it is
  // stored with the rest.
  EXPECT_EQ(c.board, "010 ; sysop board");
}

// The result tells a line that was used from one that may be skipped and one worth reporting. A
// keyword has to match whole: NETMAIL is not taken for NET, nor MY SYSOP for SYSOP.
TEST(ApplyConfigLine, WhatEachLineIs) {
  struct Case {
    const char* line;
    ConfigLine kind;
  };
  const Case cases[] = {
      {"SYSOP=Sam", ConfigLine::kSetting},        {"  \tnet", ConfigLine::kSetting},
      {"ECHO = yes", ConfigLine::kSetting},       {"MSGBASE", ConfigLine::kSetting},
      {"", ConfigLine::kBlankOrComment},          {" \t ", ConfigLine::kBlankOrComment},
      {"; SYSOP=x", ConfigLine::kBlankOrComment}, {"   ;BOARD=002", ConfigLine::kBlankOrComment},
      {"SYSPO=Sam", ConfigLine::kIgnored},        {"NETMAIL=yes", ConfigLine::kIgnored},
      {"MY SYSOP=Sam", ConfigLine::kIgnored},     {"=SYSOP", ConfigLine::kIgnored},
  };
  for (const Case& c : cases) {
    ProgramConfig config;
    EXPECT_EQ(applyConfigLine(c.line, RunEnvironment(), config), c.kind) << c.line;
  }
}

// No, off, false and 0 leave a flag off, whatever their case and the blanks around them. The other
// values tried switch it on, even =nope, which merely begins with no.
TEST(ApplyConfigLine, FlagsWithANoValueStayOff) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {{"", true},        {"=YES", true},    {"=no", false}, {"=No", false},
                        {"=OFF", false},   {"=false", false}, {"=0", false},  {"=1", true},
                        {"= off ", false}, {"=nope", true}};
  for (const Case& c : cases) {
    for (const char* keyword : {"NET", "ECHO", "CRASH", "KILL", "EXPANDEDLOG"}) {
      ProgramConfig config = applyLines({std::string(keyword) + c.value});
      const bool flags[] = {config.netmail, config.echoMail, config.crash, config.killSent,
                            config.expandedLog};
      // The count covers all five flags, so a keyword that switched on a second one would fail as
      // well.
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

// A text that is not a number as a whole gives 0, so 12a is not read as 12. Of a larger number the
// low byte remains: 269 is 256 + 13 and gives 13, and -1 gives 255. The column alone therefore
// cannot tell abc from 0.
TEST(ApplyConfigLine, CopyColumnIsTheLowByteOfA32BitNumber) {
  struct Case {
    const char* value;
    int column;
  };
  const Case cases[] = {{"13", 13},  {"0", 0},    {"abc", 0}, {"269", 13},
                        {"$1F", 31}, {"-1", 255}, {"", 0},    {"12a", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(applyLines({std::string("COPYCOLUMN=") + c.value}).copyColumn, c.column) << c.value;
  }
}

// The list stops growing at ten, but lastNoDropText goes on following the latest line, so the
// eleventh value is found there and not in the list.
TEST(ApplyConfigLine, NoDropKeepsTheFirstTenValuesAndTheLastOne) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 11; ++i) lines.push_back("NODROP=hangup " + std::to_string(i));
  ProgramConfig c = applyLines(lines);
  ASSERT_EQ(c.noDropTexts.size(), 10u);
  EXPECT_EQ(c.noDropTexts.front(), "hangup 1");
  EXPECT_EQ(c.noDropTexts.back(), "hangup 10");
  EXPECT_EQ(c.lastNoDropText, "hangup 11");

  // A stored text is cut at 25 characters. The empty NODROP adds no entry, yet it still clears
  // lastNoDropText.
  c = applyLines({"NODROP=" + std::string(30, 'n'), "NODROP="});
  ASSERT_EQ(c.noDropTexts.size(), 1u);
  EXPECT_EQ(c.noDropTexts[0].size(), 25u);
  EXPECT_EQ(c.lastNoDropText, "");
}

// With programDir set to the scratch directory, programConfigPath leads to KELTO.CFG there unless
// options.altConfigPath names another file. read() works the path out at each call, so a test can
// change options or files between two reads.
class ReadProgramConfigTest : public ::testing::Test {
 protected:
  ReadProgramConfigTest() { environment.programDir = scratch.path(); }

  ProgramConfigRead read() {
    return readProgramConfig(test.platform.files, programConfigPath(options, environment),
                             environment);
  }

  ScratchDir scratch;
  TestPlatform test;
  RunOptions options;
  RunEnvironment environment;
};

TEST_F(ReadProgramConfigTest, CommentsAndAnyLineEndAndNothingShown) {
  // CR LF, a lone LF and a lone CR each end a line here. The 0x1A byte ends the file: BASETYPE=H
  // before it still counts, NET after it does not.
  scratch.write("KELTO.CFG",
                ";SYSOP=Commented Out\r\n"
                " ;BOARD=002\n"
                "SYSTEM=Lakeside\r"
                "MSGTO=" +
                    std::string(300, 'x') +
                    "\r\n"
                    "BASETYPE=H\x1A"
                    "NET\r\n");
  const ProgramConfigRead found = read();
  ASSERT_TRUE(found.opened());
  EXPECT_TRUE(found.readError.ok());
  const ProgramConfig& config = found.config;
  EXPECT_EQ(config.sysopName, "The Sysop");
  EXPECT_EQ(config.board, "");
  EXPECT_EQ(config.systemName, "Lakeside");
  // "MSGTO=" takes 6 of the 255 characters, which leaves 249 for the value.
  EXPECT_EQ(config.msgTo, std::string(249, 'x'));  // the line is cut to 255
  EXPECT_EQ(config.baseType, "H");
  EXPECT_FALSE(config.netmail);  // after the end-of-file mark
  EXPECT_TRUE(found.ignoredLines.empty());
  EXPECT_TRUE(test.screen.lines().empty());
}

TEST_F(ReadProgramConfigTest, IgnoredLinesAreNamedWithTheFileAndTheirNumber) {
  options.altConfigPath = scratch.file("OTHER.CFG");
  scratch.write(
      "OTHER.CFG",
      "; mine\r\n\r\nSYSPO=Sam\r\nSYSOP=Sam\r\nBOARD 7 please\r\nLOGFILE=N*N.LOG\r\nx\r\n");
  // Has to be set before read(), which puts it into LOGFILE as the lines are applied: N*N.LOG
  // becomes N2.LOG.
  environment.nodeId = "2";
  const ProgramConfigRead found = read();
  EXPECT_EQ(found.config.sysopName, "Sam");
  // "BOARD 7 please" does start with a keyword, so it is not listed as ignored; without an equals
  // sign its value is empty.
  EXPECT_EQ(found.config.board, "");
  // Each line tells the log it goes into: the one LOGFILE named above it.
  EXPECT_EQ(found.ignoredLines,
            (std::vector<IgnoredConfigLine>{{"OTHER.CFG line 3 ignored: SYSPO=Sam", ""},
                                            {"OTHER.CFG line 7 ignored: x", "N2.LOG"}}));
}

// The two failures come back in different fields: a file that cannot be opened in openCode and
// openReason, a failed read in readError while opened() stays true.
TEST_F(ReadProgramConfigTest, FailuresAreValues) {
  options.altConfigPath = scratch.file("OTHER.CFG");
  ProgramConfigRead found = read();
  EXPECT_EQ(found.openCode, 2);
  // The reason names the host path, written as the host writes paths.
  EXPECT_THAT(found.openReason, ::testing::AllOf(::testing::StartsWith("no such file, host path "),
                                                 ::testing::EndsWith("OTHER.CFG")));

  options.altConfigPath = ShortText();
  scratch.write("KELTO.CFG", "SYSOP=Sam\r\n");
  // Makes reads of this file fail with code 31; opening it still works.
  test.files.failAlways(FileOp::kRead, "KELTO.CFG", 31);
  found = read();
  ASSERT_TRUE(found.opened());
  EXPECT_EQ(found.readError.code, 31);
  EXPECT_EQ(found.readError.place, "reading the program configuration");
  EXPECT_EQ(found.readError.path, scratch.path() + "KELTO.CFG");
  EXPECT_TRUE(test.screen.lines().empty());
}

// A command cut short could be a different command, so the cut is flagged. "NOTIFY=" is 7
// characters and 248 more make 255, the longest line taken whole.
TEST_F(ReadProgramConfigTest, ANotifyLineLongerThanALineIsMarkedCutNotTakenShort) {
  const std::string exact = "NOTIFY=" + std::string(248, 'a');  // 255: whole
  scratch.write("KELTO.CFG", exact + "\r\nNOTIFYWAIT=30\r\n");
  ProgramConfig config = read().config;
  EXPECT_EQ(config.notify, std::string(248, 'a'));
  EXPECT_FALSE(config.notifyCut);
  EXPECT_EQ(config.notifyWaitSeconds, 30u);

  // One character more makes 256, just past the limit. NOTIFYWAIT is gone from this file, and as
  // read() starts from a new config, the 30 from before does not linger.
  scratch.write("KELTO.CFG", exact + "b\r\nSYSOP=Sam\r\n");
  config = read().config;
  EXPECT_TRUE(config.notifyCut);
  EXPECT_EQ(config.notifyWaitSeconds, 10u);  // the default
  // A later NOTIFY line that fits stands in its place.
  scratch.write("KELTO.CFG", exact + "b\r\nNOTIFY=mail.sh\r\n");
  config = read().config;
  EXPECT_FALSE(config.notifyCut);
  EXPECT_EQ(config.notify, "mail.sh");
}

}  // namespace
}  // namespace kelto::testing
