// KELTO.CFG and CONFIG.RA as the executable reads them: the files it picks,
// the refusal of NET with ECHO, and every way the reading ends the run.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

// The screen lines after the banner, up to the empty line before the notice.
std::vector<std::string> statusLines(const std::string& screen) {
  // Skips the first four lines and stops at the notice's first line. The empty line before the
  // notice is kept, which is why the expected lists end in "". A screen of four lines or fewer
  // gives an empty list.
  std::vector<std::string> lines = linesOf(screen);
  std::vector<std::string> status;
  for (size_t i = 4; i < lines.size() && lines[i] != kContactNotice[0]; ++i)
    status.push_back(lines[i]);
  return status;
}

// With KELTO_HOME naming the program directory, a missing KELTO.CFG is
// said and logged there.
TEST(RunConfig, MissingProgramConfigurationEndsTheRunOnLinux) {
  RunTree bbs;
  ::unlink((bbs.tree().programDir() + "KELTO.CFG").c_str());
  // KELTO_HOME makes the difference here: with it the error is logged in that directory, while
  // without it nothing is written there.
  fixtures::RunOutcome outcome = bbs.run({.env = {{"KELTO_HOME", bbs.programDir()}}});
  EXPECT_EQ(outcome.exitCode, 1);
  const std::string path = bbs.programDir() + "KELTO.CFG";
  const std::string reason = "Reason: no such file, host path " + path;
  EXPECT_EQ(statusLines(outcome.screen),
            (std::vector<std::string>{"\xFE  Reading program configuration: ",
                                      "!  " + path + " not found, or corrupt...", "!  " + reason,
                                      ""}));
  EXPECT_EQ(logEvents(bbs.tree().activityLog()),
            (std::vector<std::string>{"Could not open " + path, reason, ""}));
}

TEST(RunConfig, HelpWithAMissingConfigurationShowsTheErrorAndNoMenuOnLinux) {
  RunTree bbs;
  ::unlink((bbs.tree().programDir() + "KELTO.CFG").c_str());
  fixtures::RunOutcome outcome =
      bbs.run({.args = {"?"}, .env = {{"KELTO_HOME", bbs.programDir()}}});
  EXPECT_EQ(outcome.exitCode, 1);
  const std::string path = bbs.programDir() + "KELTO.CFG";
  // The first entry is empty where an ordinary run shows "Reading program configuration"; the two
  // error lines are the same as there.
  EXPECT_EQ(statusLines(outcome.screen),
            (std::vector<std::string>{"", "!  " + path + " not found, or corrupt...",
                                      "!  Reason: no such file, host path " + path, ""}));
}

// Without KELTO_HOME, a program directory without KELTO.CFG (/usr/bin) is
// not Kelto's: nothing is written there, and the line says what to set.
// The help words show the help all the same.
TEST(RunConfig, ProgramDirectoryWithoutAConfigurationIsLeftAloneOnLinux) {
  RunTree bbs;
  ::unlink((bbs.tree().programDir() + "KELTO.CFG").c_str());
  // Taken after KELTO.CFG is removed and compared after each run, so a log or any other new file
  // in the directory would show as an extra entry.
  const std::vector<std::string> before = RunTree::entries(bbs.tree().programDir());
  const std::string line =
      "!  No KELTO.CFG in " + bbs.programDir() +
      ": set KELTO_HOME to Kelto's directory (KELTO.CFG, KELTO.MSG, kelto.log)";
  const std::vector<std::vector<std::string>> refused = {
      {}, {"/T"}, {"?"}, {"LANG", "mine.txt"}, {"DUMP"}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args.empty() ? "a run" : args[0]);
    const fixtures::RunOutcome outcome = bbs.run({.args = args});
    EXPECT_EQ(outcome.exitCode, 1);
    // Compares the whole screen, not statusLines: the refusal is a single line, without banner or
    // notice.
    EXPECT_EQ(linesOf(outcome.screen), std::vector<std::string>{line});
    EXPECT_EQ(RunTree::entries(bbs.tree().programDir()), before);
  }
  for (const char* word : {"--help", "-h", "help"}) {
    SCOPED_TRACE(word);
    // The menu asks for a choice, and the "Q" given as input answers it so that the run can end.
    const fixtures::RunOutcome outcome = bbs.run({.args = {word}, .input = "Q"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.screen.find("  Kelto Help Menu\n"), std::string::npos) << outcome.screen;
    EXPECT_NE(outcome.screen.find("Your Choice The : Q"), std::string::npos) << outcome.screen;
    EXPECT_EQ(RunTree::entries(bbs.tree().programDir()), before);
  }
}

TEST(RunConfig, SwitchCReadsAnotherConfigurationNamedAsTypedOnLinux) {
  RunTree bbs;
  // The other file's settings take effect: its LOGFILE receives the log.
  bbs.tree().write("kelto/other.cfg", "LOGFILE=C:\\KELTO\\OTHER.LOG\r\n");
  fixtures::RunOutcome outcome = bbs.run({.args = {"/cc:\\kelto\\other.cfg"}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  // In "/cc:\kelto\other.cfg" the first c is the switch and the second the drive letter. The path
  // is shown in the lower case it was typed in.
  EXPECT_EQ(statusLines(outcome.screen).at(0),
            "\xFE  Reading program configuration: c:\\kelto\\other.cfg");
  // An empty default log together with the entry in OTHER.LOG shows that the other file's LOGFILE
  // took effect, not just that its name was printed.
  EXPECT_EQ(bbs.tree().activityLog(), "");
  EXPECT_EQ(logEvents(bbs.tree().read("kelto/OTHER.LOG")),
            (std::vector<std::string>{"Log Scanned: C:\\RA\\RA.LOG", ""}));

  // /C alone keeps KELTO.CFG.
  outcome = bbs.run({.args = {"/C"}});
  EXPECT_EQ(statusLines(outcome.screen).at(0),
            "\xFE  Reading program configuration: " + bbs.programDir() + "KELTO.CFG");
}

TEST(RunConfig, NetAndEchoTogetherAreRefusedWithoutLoggingOnLinux) {
  // The second pair checks the spelling the reader accepts: a leading blank, lower case, and a
  // value after the equals sign still count as the keyword.
  const std::vector<std::vector<std::string>> configs = {
      {"NET", "ECHO"},
      {" net = yes", "Echo"},
  };
  for (const auto& config : configs) {
    SCOPED_TRACE(config[0] + " / " + config[1]);
    RunTree bbs;
    bbs.tree().writeProgramConfig(config);
    fixtures::RunOutcome outcome = bbs.run();
    // The call could not be checked.
    EXPECT_EQ(outcome.exitCode, 1);
    // The list ends in two empty strings: one more than the line that statusLines keeps before the
    // notice.
    EXPECT_EQ(statusLines(outcome.screen),
              (std::vector<std::string>{"\xFE  Reading program configuration: " + bbs.programDir() +
                                            "KELTO.CFG",
                                        "\a!  You cannot specify EchoMessage and Netmail together!",
                                        "!  You have both the NET and ECHO KeyWords defined...",
                                        "!  Please check your configuration...", "", ""}));
    EXPECT_FALSE(bbs.tree().exists("kelto/kelto.log"));
  }
}

void expectConfigRaNotOpened(RunTree& bbs, const std::string& words) {
  fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 1);
  // The same file appears in two forms: the error line joins the RA directory and the name with a
  // backslash, and the reason gives the host path with a slash.
  const std::string shown = bbs.tree().root() + "ra\\CONFIG.RA";
  const std::string reason = "Reason: " + words + ", host path " + bbs.tree().root() +
                             "ra/CONFIG.RA";
  std::vector<std::string> status = statusLines(outcome.screen);
  // Protects the indexing below. In a helper, a failed ASSERT leaves the helper but not the test
  // that called it.
  ASSERT_EQ(status.size(), 5u) << outcome.screen;
  EXPECT_EQ(status[1], "\xFE  Reading RA config....");
  // A host path: no drive to map, RA is what to check.
  const std::string error = "Error opening " + shown + ": check RA (Kelto only reads CONFIG.RA)";
  EXPECT_EQ(status[2], "!  " + error);
  EXPECT_EQ(status[3], "!  " + reason);
  EXPECT_EQ(logEvents(bbs.tree().activityLog()), (std::vector<std::string>{error, reason, ""}));
}

TEST(RunConfig, MissingConfigRaEndsTheRunOnLinux) {
  RunTree bbs;
  ::unlink((bbs.tree().raDir() + "CONFIG.RA").c_str());
  expectConfigRaNotOpened(bbs, "no such file");
}

// Kelto only reads CONFIG.RA, USERSIDX.BBS and the log: read-only files
// serve as well.
TEST(RunConfig, ReadOnlyBbsFilesAreRead) {
  VipTree bbs;
  for (const char* name : {"CONFIG.RA", "USERSIDX.BBS", "RA.LOG", "VIP.CTL"}) {
    ASSERT_EQ(::chmod((bbs.tree().raDir() + name).c_str(), 0444), 0) << name;
  }
  const fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Message #1 Saved...")) << outcome.screen;
  // The program must not complain about the user index when it cannot be opened for writing.
  EXPECT_EQ(outcome.screen.find("User Index"), std::string::npos) << outcome.screen;
}

// A DOS path on a drive without a mapping names the variable to set.
TEST(RunConfig, ConfigRaOnAnUnmappedDriveNamesItsVariable) {
  RunTree bbs;
  // The fixture's paths are on C:, so D: has no mapping. The message then adds KELTO_DRIVE_D to
  // the things to check, which it leaves out for a host path.
  const fixtures::RunOutcome outcome = bbs.run({.env = {{"RA", "D:\\RA"}}});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_TRUE(hasLine(outcome.screen,
                      "!  Error opening D:\\RA\\CONFIG.RA: check RA and "
                      "KELTO_DRIVE_D (Kelto only reads CONFIG.RA)"))
      << outcome.screen;
}

TEST(RunConfig, ConfigRaShorterThanOneRecordStopsWithCode100OnLinux) {
  RunTree bbs;
  bbs.tree().write("ra/CONFIG.RA",
                   fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"}).substr(0, 6330));
  fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 100);
  // The run breaks off with a runtime error and prints no notice, so the last line of the full
  // screen is compared.
  std::vector<std::string> lines = linesOf(outcome.screen);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Runtime error 100 at reading CONFIG.RA: " + bbs.raDir() + "CONFIG.RA");
  EXPECT_EQ(outcome.screen.find(kContactNotice[0]), std::string::npos);
  EXPECT_FALSE(bbs.tree().exists("kelto/kelto.log"));
}

TEST(RunConfig, ConfigRaWithoutALogPathEndsTheRunUnlogged) {
  RunTree bbs;
  bbs.tree().writeRaConfig({"C:\\RA", ""});
  fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 1);
  std::vector<std::string> status = statusLines(outcome.screen);
  ASSERT_EQ(status.size(), 6u) << outcome.screen;
  // The path follows the dots once CONFIG.RA has been read; when it cannot be opened, the line
  // ends after the dots.
  EXPECT_EQ(status[1], "\xFE  Reading RA config...." + bbs.tree().root() + "ra\\CONFIG.RA");
  EXPECT_EQ(status[2], "!  No RA log file defined");
  EXPECT_EQ(status[3], "!  Program requires a logfile");
  EXPECT_EQ(status[4], "!  Kelto aborting......");
  EXPECT_FALSE(bbs.tree().exists("kelto/kelto.log"));
}

TEST(RunConfig, NodeNumberReplacesStarNInTheLogPath) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string log;
  };
  // TASK wins over NODE when both are set. With neither, the star and its letter vanish, so
  // "RA*n.LOG" becomes "RA.LOG".
  const std::vector<Case> cases = {
      {{{"TASK", "3"}}, "C:\\RA\\RA3.LOG"},
      {{{"NODE", "2"}}, "C:\\RA\\RA2.LOG"},
      {{{"TASK", "3"}, {"NODE", "2"}}, "C:\\RA\\RA3.LOG"},
      {{}, "C:\\RA\\RA.LOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    RunTree bbs;
    bbs.tree().writeRaConfig({"C:\\RA", "C:\\RA\\RA*n.LOG"});
    // "C:\RA\" is 6 characters long, so substr(6) leaves the bare file name, "RA3.LOG" in the
    // first case. The log exists under that name alone, and a wrong replacement would not find it.
    bbs.tree().writeRaLog(RunTree::kRegularEnding, c.log.substr(6));
    fixtures::RunOutcome outcome = bbs.run({.env = c.env});
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Scanning RA logfile: " + c.log)) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Just a regular caller...")) << outcome.screen;
    EXPECT_EQ(logEvents(bbs.tree().activityLog()).at(0), "Log Scanned: " + c.log);
  }
}

TEST(RunConfig, ConfigRaInTheCurrentDirectoryComesFirstOnLinux) {
  RunTree bbs;
  // This copy names a different log from the one in the RA directory, so the scanned path shows
  // which CONFIG.RA was used.
  bbs.tree().write("node1/CONFIG.RA", fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\NODE1.LOG"}));
  bbs.tree().writeRaLog(RunTree::kRegularEnding, "NODE1.LOG");
  // The program shows the resolved directory, so the expected text is built from the real path; it
  // ends in a slash, as the file name is appended directly.
  const std::string cwd = RunTree::realPath(bbs.tree().root() + "node1");
  fixtures::RunOutcome outcome = bbs.run({.workingDir = cwd});
  ASSERT_EQ(outcome.exitCode, 0);
  std::vector<std::string> status = statusLines(outcome.screen);
  ASSERT_GE(status.size(), 3u) << outcome.screen;
  EXPECT_EQ(status[1], "\xFE  Reading RA config...." + cwd + "CONFIG.RA");
  EXPECT_EQ(status[2], "\xFE  Scanning RA logfile: C:\\RA\\NODE1.LOG");
}

}  // namespace
}  // namespace kelto::testing
