// The activity log as runs of the executable leave it: header on creation,
// one stamped line per event, an empty line after each run, /L, LOGFILE.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

// Runs the executable against a scratch tree and checks the activity log it leaves on disk. Each
// test builds its own RunTree, puts any settings or earlier log in place, runs the program and
// reads the log back, either whole, to judge line ends and line counts, or through logEvents,
// which drops the header and the stamps. Preparation has to come before the run, because the
// program reads its settings then. The last test lets several threads run the program on one tree
// at once.
TEST(RunLog, HeaderOnlyOnCreationAndAnEmptyLineAfterEachRun) {
  RunTree bbs;
  ASSERT_EQ(bbs.run().exitCode, 0);
  ASSERT_EQ(bbs.run().exitCode, 0);
  const std::string log = bbs.tree().activityLog();
  std::vector<std::string> lines = linesOf(log);
  // Two header lines, then a scan event and an empty line from each run: 2 + 2 * 2 = 6. A header
  // repeated by the second run would make it 8.
  ASSERT_EQ(lines.size(), 6u) << log;
  EXPECT_TRUE(createdHeader(lines[0])) << lines[0];
  EXPECT_EQ(lines[1], std::string(53, '-'));
  EXPECT_EQ(logEvents(log), (std::vector<std::string>{"Log Scanned: C:\\RA\\RA.LOG", "",
                                                      "Log Scanned: C:\\RA\\RA.LOG", ""}));
  // Text-file line ends throughout, the empty line included.
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  // A bare LF anywhere would raise only the first count.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::count(log.begin(), log.end(), '\r'));
}

TEST(RunLog, AnExistingLogOnlyGrowsWhateverTheCaseOfItsNameOnLinux) {
  RunTree bbs;
  bbs.tree().write("kelto/KELTO.LOG", "kept as it was\r\n");
  ASSERT_EQ(bbs.run().exitCode, 0);
  EXPECT_FALSE(bbs.tree().exists("kelto/kelto.log"));
  const std::string log = bbs.tree().read("kelto/KELTO.LOG");
  // rfind from position 0 can match only at the start. The old text is followed at once by a
  // stamped line, so no header was put in between.
  EXPECT_EQ(log.rfind("kept as it was\r\n>  ", 0), 0u) << log;
}

TEST(RunLog, NoLogSwitchKeepsTheWholeRunOutOfTheLog) {
  RunTree bbs;
  fixtures::RunOutcome outcome = bbs.run({.args = {"/L"}});
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Just a regular caller..."));
  EXPECT_FALSE(bbs.tree().exists("kelto/kelto.log"));

  // Also a failure that would be logged: nothing, not even the header.
  outcome = bbs.run({.args = {"-l"}, .unset = {"RA"}});
  EXPECT_TRUE(hasLine(outcome.screen, "\a!  RA Enviornment variable not set"));
  EXPECT_FALSE(bbs.tree().exists("kelto/kelto.log"));
}

TEST(RunLog, LogFileSettingWithTheNodeNumber) {
  RunTree bbs;
  bbs.tree().makeDirectory("logs");
  // The spaces around the equals sign and after the name must not reach the file name. With TASK=3
  // the *N becomes 3, which gives KELTO3.LOG.
  bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "LOGFILE = C:\\LOGS\\KELTO*N.LOG "});
  fixtures::RunOutcome outcome = bbs.run({.env = {{"TASK", "3"}}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_EQ(bbs.tree().activityLog(), "");
  // A name the sysop typed is kept as typed.
  const std::string log = bbs.tree().read("logs/KELTO3.LOG");
  EXPECT_EQ(linesOf(log).at(1), std::string(53, '-'));
  EXPECT_EQ(logEvents(log), (std::vector<std::string>{"Log Scanned: C:\\RA\\RA.LOG", ""}));
}

TEST(RunLog, LogFileInAMissingDirectoryStopsWithCode3OnLinux) {
  RunTree bbs;
  bbs.tree().writeProgramConfig({"LOGFILE=C:\\NOWHERE\\KELTO.LOG"});
  fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 3);
  std::vector<std::string> lines = linesOf(outcome.screen);
  ASSERT_FALSE(lines.empty());
  // The stop names the file, as the host path it stands for.
  EXPECT_EQ(lines.back(),
            "Runtime error 3 at activity log create: " + bbs.tree().root() + "NOWHERE/KELTO.LOG");
  EXPECT_FALSE(bbs.tree().exists("NOWHERE"));
  EXPECT_EQ(bbs.tree().activityLog(), "");
}

TEST(RunLog, NodesSharingOneLogNeverSplitLinesAndWriteOneHeader) {
  RunTree bbs;
  bbs.tree().makeDirectory("logs");
  bbs.tree().writeProgramConfig({"LOGFILE=C:\\LOGS\\SHARED.LOG"});
  constexpr int kNodes = 8;
  constexpr int kRunsEach = 6;
  std::vector<std::thread> nodes;
  // One slot for each thread, so the counts need no lock; they are read only after every thread
  // has been joined.
  std::vector<int> failures(kNodes, 0);
  for (int node = 0; node < kNodes; ++node) {
    nodes.emplace_back([&, node] {
      for (int run = 0; run < kRunsEach; ++run) {
        if (bbs.tree().run({.env = {{"TASK", std::to_string(node + 1)}}}).exitCode != 0) {
          ++failures[node];
        }
      }
    });
  }
  for (std::thread& node : nodes) node.join();
  EXPECT_EQ(failures, std::vector<int>(kNodes, 0));

  const std::string log = bbs.tree().read("logs/SHARED.LOG");
  std::vector<std::string> lines = linesOf(log);
  // With 8 nodes of 6 runs each this is 2 + 2 * 48 = 98 lines. A second header, a lost line or a
  // split one changes the number.
  ASSERT_EQ(lines.size(), 2u + 2u * kNodes * kRunsEach) << log;
  EXPECT_EQ(lines[0].rfind("Kelto Activity Log - Created: ", 0), 0u);
  EXPECT_EQ(lines[1], std::string(53, '-'));
  std::vector<std::string> events = logEvents(log);
  // Only totals are compared, since the lines of different nodes may interleave in any order.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Log Scanned: C:\\RA\\RA.LOG"),
            kNodes * kRunsEach);
  EXPECT_EQ(std::count(events.begin(), events.end(), ""), kNodes * kRunsEach);
  // No leftover work files beside the log.
  EXPECT_EQ(RunTree::entries(bbs.tree().root() + "logs"), std::vector<std::string>{"SHARED.LOG"});
}

}  // namespace
}  // namespace kelto::testing
