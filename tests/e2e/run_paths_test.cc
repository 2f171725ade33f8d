// Host paths longer than a DOS path could be: the program directory and the
// RA directory are used whole, never cut into the name of another directory.
#include <string>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/bbs_tree.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

TEST(RunPaths, LongProgramAndRaDirectoriesAreUsedWhole) {
  ScratchDir scratch;
  const std::string deep = scratch.path() + std::string(90, 'd') + "/";
  scratch.makeDirectory(std::string(90, 'd'));
  fixtures::BbsTree tree(deep, KELTO_EXE);
  tree.writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"});
  tree.writeRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"});
  tree.writeRaLog(RunTree::kRegularEnding);
  const fixtures::RunOutcome outcome = tree.run({.env = {{"RA", tree.raDir()}}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_NE(outcome.screen.find("KELTO.CFG"), std::string::npos) << outcome.screen;
  EXPECT_NE(outcome.screen.find("  Just a regular caller..."), std::string::npos) << outcome.screen;
  EXPECT_FALSE(tree.activityLog().empty());
}

}  // namespace
}  // namespace kelto::testing
