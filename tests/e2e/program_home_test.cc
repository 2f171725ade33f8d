// KELTO_HOME: one installed program serves any number of BBSes, each with a
// program directory of its own; and a program directory that cannot be
// written says so and names the variable.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

TEST(ProgramHome, KeltoHomeHoldsEverythingOfTheProgramsOwn) {
  VipTree bbs;
  // Listed before the run and compared after it: a log or any other file put beside the installed
  // program would show up as a new entry.
  const std::vector<std::string> installed = RunTree::entries(bbs.tree().programDir());
  bbs.tree().write("bbs2/KELTO.CFG", bbs.tree().read("kelto/KELTO.CFG"));
  bbs.tree().write("bbs2/KELTO.MSG", fixtures::crlfLines({"From the second home"}));
  const fixtures::RunOutcome outcome =
      bbs.run({.env = {{"KELTO_HOME", bbs.tree().root() + "bbs2"}}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Reading program configuration: " + bbs.tree().root() +
                                          "bbs2/KELTO.CFG"))
      << outcome.screen;
  EXPECT_NE(bbs.hudsonText().find("From the second home"), std::string::npos);
  // The test wrote only the two KELTO files; the other four are made by the run, and the exact
  // list allows no more.
  EXPECT_EQ(RunTree::entries(bbs.tree().root() + "bbs2"),
            (std::vector<std::string>{"KELTO.CFG", "KELTO.MSG", "kelto.log", "lang.vip",
                                      "reported.dat", "reported.lck"}));
  EXPECT_EQ(RunTree::entries(bbs.tree().programDir()), installed);
}

TEST(ProgramHome, DirectoryThatCannotTakeTheLogNamesTheFileAndKeltoHome) {
  struct Case {
    const char* what;
    bool readOnly;  // the program directory's own, else a KELTO_HOME that is missing
    int code;
  };
  for (const Case& c :
       {Case{"missing KELTO_HOME", false, 3}, Case{"read-only directory", true, 5}}) {
    SCOPED_TRACE(c.what);
    // Permissions do not bind root.
    if (c.readOnly && ::geteuid() == 0) continue;
    VipTree bbs;
    fixtures::RunRequest request;
    // Has to end with a slash, because the expected log path is simply this text with "kelto.log"
    // behind it.
    std::string home = bbs.programDir();
    if (c.readOnly) {
      // Write permission is given back right after the run, before the checks, so that an ASSERT
      // that returns early does not leave a directory whose files cannot be removed.
      ASSERT_EQ(::chmod(bbs.tree().programDir().c_str(), 0555), 0);
    } else {
      home = bbs.tree().root() + "nowhere/";
      request.env["KELTO_HOME"] = home;
    }
    request.args = {"/T"};
    const fixtures::RunOutcome outcome = bbs.run(request);
    ::chmod(bbs.tree().programDir().c_str(), 0755);
    // The exit code is also the number in the last screen line.
    EXPECT_EQ(outcome.exitCode, c.code);
    const std::vector<std::string> lines = linesOf(outcome.screen);
    ASSERT_GE(lines.size(), 2u);
    // The advice comes directly before the runtime error, which stays the last line.
    EXPECT_EQ(lines[lines.size() - 2],
              "!  The program directory " + home +
                  " cannot be written: set KELTO_HOME to a directory the BBS's user can write");
    EXPECT_EQ(lines.back(), "Runtime error " + std::to_string(c.code) +
                                " at activity log create: " + home + "kelto.log");
  }
}

}  // namespace
}  // namespace kelto::testing
