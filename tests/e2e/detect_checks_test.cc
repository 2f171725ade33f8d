// The checks a run makes at the caller's on-line line: the name column, the
// user index, and the control lists chosen by /F and /D.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/user_index.h"

namespace kelto::testing {
namespace {

// Sets up a fresh BBS tree for a case, writes a log that holds one call, runs the program over it
// and compares exit code, screen and activity log with what the case expects. The state of a case
// lives in its RunTree, so the configuration, lists and log have to be written before run(), and
// the activity log is read after it. callOf supplies the log for these tests, which differ in the
// on-line line, and vipEvent reduces the activity log to the entry that tells whether the caller
// was taken for a VIP.
const std::string kBullet = "\xFE";
// Screen text is compared as raw single bytes, not as UTF-8. A hex escape swallows the hex digits
// that follow it, so a blank or another backslash has to end it, as here.
const std::string kUserArrow = "\xFE  User \xCD\xCD\x10 ";

std::vector<std::string> callOf(const std::string& onlineLine) {
  return {kSeparatorLine, onlineLine, ": 13:39:10  Download: FILE1.ZIP", "+ 13:45:00  off-line"};
}

// rfind with position 0 is a prefix test: it looks at the start of the event and nowhere else.
// Without a VIP entry the result is empty, which equals none of the expected texts, so a missing
// entry fails the comparison.
std::string vipEvent(const std::string& log) {
  for (const std::string& event : logEvents(log))
    if (event.rfind("VIP Caller: ", 0) == 0) return event;
  return "";
}

// Columns count from 1. In "> 13:38:48  John Doe on-line" the mark, blank, time and two blanks
// fill columns 1 to 12, so J stands in column 13 and on-line starts in column 22. The name is the
// 9 characters between them, its trailing blank included. In the column 0 case on-line starts at
// position 10, hence the 10 characters "John Doe o".
TEST(DetectChecks, NameColumn) {
  struct Case {
    const char* setting;
    const char* onlineLine;
    const char* name;
  } cases[] = {
      {"COPYCOLUMN=13", "> 13:38:48  John Doe on-line at 2400", "John Doe "},
      {"", "> 13:38:48  John Doe on-line at 2400", "John Doe "},
      // Column 0: cut from column 1 for as many characters as the position
      // of "on-line", so the name runs into its first letter.
      {"COPYCOLUMN=0", "John Doe on-line at 2400", "John Doe o"},
  };
  for (const Case& c : cases) {
    RunTree bbs;
    bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", c.setting});
    // The list holds the name exactly as the case expects it to be cut. A wrong cut would
    // therefore miss the list as well, and no VIP entry would be logged.
    bbs.tree().write("ra/VIP.CTL", fixtures::crlfLines({c.name}));
    bbs.tree().writeRaLog(callOf(c.onlineLine));
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << c.setting;
    EXPECT_TRUE(hasLine(outcome.screen, kUserArrow + c.name)) << outcome.screen;
    EXPECT_EQ(vipEvent(bbs.tree().activityLog()), std::string("VIP Caller: ") + c.name)
        << c.setting;
  }
}

TEST(DetectChecks, UserIndex) {
  struct Case {
    const char* name;
    const char* caller;
    bool indexPresent;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
    // Cases that leave this out get the directory without a trailing backslash. It has to stay the
    // last member for that, as the braces fill the members in order.
    const char* indexDir = "C:\\RA";
  } cases[] = {
      {"known by the alias only",
       "SPARKY",
       true,
       {},
       {"NOT IN USER FILE!", "Error opening User Index"}},
      {"unknown", "Stranger Danger", true, {kBullet + "  Stranger Danger  NOT IN USER FILE!"}, {}},
      {"no index",
       "Stranger Danger",
       false,
       {"!  Error opening User Index - No Validation"},
       {"NOT IN USER FILE!"}},
      {"directory with its backslash",
       "Stranger Danger",
       true,
       {kBullet + "  Stranger Danger  NOT IN USER FILE!"},
       {"Error opening User Index"},
       "C:\\RA\\"},
  };
  for (const Case& c : cases) {
    RunTree bbs;
    bbs.tree().writeRaConfig({c.indexDir, "C:\\RA\\RA.LOG"});
    // The index knows one user, Jane Roe with the alias Sparky. The caller SPARKY must match by
    // the alias and regardless of case, while Stranger Danger matches neither name.
    if (c.indexPresent)
      bbs.tree().write("ra/USERSIDX.BBS",
                       fixtures::buildUserIndex({fixtures::userRecord("Jane Roe", "Sparky")}));
    // An empty list still has to exist: with no VIP.CTL the run ends with exit code 1, as the last
    // test shows. Being empty, it makes a regular caller of everyone here.
    bbs.tree().write("ra/VIP.CTL", "");
    bbs.tree().writeRaLog(callOf("> 13:38:48  " + std::string(c.caller) + " on-line at 2400"));
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << c.name;
    for (const std::string& line : c.shown) EXPECT_TRUE(hasLine(outcome.screen, line)) << c.name;
    for (const std::string& part : c.notShown)
      EXPECT_EQ(outcome.screen.find(part), std::string::npos) << c.name;
    // The outcome of the index lookup is a notice and does not change the ending, so this line is
    // expected even where the index is missing.
    EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Just a regular caller...")) << c.name;
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    EXPECT_EQ(std::count(events.begin(), events.end(), "Error opening User Index - No Validation"),
              c.indexPresent ? 0 : 1)
        << c.name;
  }
}

// Bytes 0x94 and 0x99, and 0x81 and 0x9A, must count as the same letter in two cases. Folding A to
// Z alone would miss this entry, and so would a comparison that kept the blanks around it.
TEST(DetectChecks, NationalLettersInTheVipList) {
  RunTree bbs;
  // J\x94rg M\x81ller in the log, the capital letters in the list.
  bbs.tree().write("ra/VIP.CTL", fixtures::crlfLines({"  J\x99RG M\x9ALLER  "}));
  bbs.tree().writeRaLog(callOf("> 13:38:48  J\x94rg M\x81ller on-line at 2400"));
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Yep, this is a VIP call!")) << outcome.screen;
  // The entry keeps the bytes of the log, not the capitals of the list.
  EXPECT_EQ(vipEvent(bbs.tree().activityLog()), "VIP Caller: J\x94rg M\x81ller ");
}

TEST(DetectChecks, SwitchesChooseTheLists) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool inVipList;
    bool inSpecial;
    // Each text is a part of the screen line at the same place in the sequence, so paths and
    // bullets need not be spelled out in full.
    std::vector<std::string> findings;  // in order
    bool vip;
  } cases[] = {
      {"/F",
       {"/FC:\\LISTS\\special.lst"},
       false,
       true,
       {"  Scanning C:\\LISTS\\special.lst", "  User is in special check list!"},
       true},
      {"/D, found in VIP.CTL only",
       {"/DC:\\LISTS\\special.lst"},
       true,
       false,
       {"VIP.CTL", "  Yep, this is a VIP call!", "  Scanning C:\\LISTS\\special.lst",
        "!  Not in list"},
       true},
      {"/F with /D: the later list twice",
       {"/FC:\\RA\\VIP.CTL", "/DC:\\LISTS\\special.lst"},
       true,
       false,
       {"  Scanning C:\\LISTS\\special.lst", "!  Not in list", "  Scanning C:\\LISTS\\special.lst",
        "!  Not in list"},
       false},
  };
  for (const Case& c : cases) {
    RunTree bbs;
    bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001"});
    // A list without the caller gets another name, so it is still present and not empty.
    bbs.tree().write("ra/VIP.CTL", fixtures::crlfLines({c.inVipList ? "John Doe" : "Jim Bob"}));
    // The file name is in capitals on disk while the switches ask for special.lst, so the lookup
    // has to ignore case on a host that tells them apart.
    bbs.tree().write("lists/SPECIAL.LST",
                     fixtures::crlfLines({c.inSpecial ? "John Doe" : "Jim Bob"}));
    bbs.tree().writeRaLog(callOf("> 13:38:48  John Doe on-line at 2400"));
    const fixtures::RunOutcome outcome = bbs.run({.args = c.args});
    ASSERT_EQ(outcome.exitCode, 0) << c.name;
    std::vector<std::string> findings;
    // Keeps the lines that name a control list or give its result. The line about the RA logfile
    // also contains "Scanning" and would shift the sequence by one.
    for (const std::string& line : linesOf(outcome.screen))
      if (line.find("Scanning") != std::string::npos &&
          line.find("RA logfile") == std::string::npos)
        findings.push_back(line);
      else if (line.find("VIP call!") != std::string::npos ||
               line.find("check list!") != std::string::npos || line.rfind("!  Not", 0) == 0)
        findings.push_back(line);
    // Has to stop the test on a mismatch, since the loop below uses the same index for both
    // vectors.
    ASSERT_EQ(findings.size(), c.findings.size()) << c.name << "\n" << outcome.screen;
    for (size_t i = 0; i < findings.size(); ++i)
      EXPECT_NE(findings[i].find(c.findings[i]), std::string::npos)
          << c.name << ": " << findings[i];
    // One hit is enough: with /D the caller is in VIP.CTL but not in the second list and still
    // counts as a VIP.
    EXPECT_EQ(vipEvent(bbs.tree().activityLog()) == "VIP Caller: John Doe ", c.vip) << c.name;
  }
}

TEST(DetectChecks, MissingVipListEndsEveryRunThatMeetsACallerOnLinux) {
  RunTree bbs;
  bbs.tree().writeRaLog(callOf("> 13:38:48  John Doe on-line at 2400"));
  const fixtures::RunOutcome outcome = bbs.run();
  // The call could not be checked.
  ASSERT_EQ(outcome.exitCode, 1);
  // The program reports the path in its own form, with a backslash before the file name, while the
  // reason line gives the host path.
  const std::string path = bbs.tree().root() + "ra\\VIP.CTL";
  EXPECT_TRUE(hasLine(outcome.screen, "!  Unable to open " + path)) << outcome.screen;
  EXPECT_TRUE(
      hasLine(outcome.screen, "!  Reason: no such file, host path " + bbs.raDir() + "VIP.CTL"))
      << outcome.screen;
  EXPECT_FALSE(hasLine(outcome.screen, kBullet + "  Just a regular caller..."));
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  EXPECT_NE(std::find(events.begin(), events.end(), "Unable to open " + path), events.end());
}

}  // namespace
}  // namespace kelto::testing
