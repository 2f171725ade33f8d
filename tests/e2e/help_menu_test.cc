// KELTO ? through the executable, its keys coming from a pipe.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HelpMenu, InvalidKeysRedrawTheMenuUntilQuit) {
  RunTree bbs;
  fixtures::RunOutcome outcome = bbs.run({.args = {"?"}, .input = "1 2 Q"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
  const std::string& screen = outcome.screen;
  EXPECT_TRUE(hasLine(screen, bbs.programDir() + "KELTO.CFG")) << screen;
  EXPECT_EQ(countOf(screen, "  Kelto Help Menu\n"), 5u) << screen;
  for (const char* key : {"1", " ", "2", " "}) {
    EXPECT_NE(screen.find(std::string("Your Choice Sam : ") + key + "  Kelto Help Menu"),
              std::string::npos)
        << key;
  }
  // Q ends the prompt's line, then the run ends through the exit routine.
  EXPECT_NE(screen.find("Your Choice Sam : Q\n\nKelto 1.03 - post-call VIP reports"),
            std::string::npos)
      << screen;
  EXPECT_EQ(bbs.tree().activityLog(), "");
}

TEST(HelpMenu, PipeThatEndsMidPageEndsTheMenu) {
  RunTree bbs;
  fixtures::RunOutcome outcome = bbs.run({.args = {"?"}, .input = "s", .timeoutSeconds = 20});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
  const std::string& screen = outcome.screen;
  EXPECT_TRUE(hasLine(screen, "Switches must be preceeded by a minus (-), or a slash (/)"));
  EXPECT_NE(screen.find("<Hit yer favorite key now to continue>\r"), std::string::npos);
  EXPECT_EQ(countOf(screen, "  Kelto Help Menu\n"), 2u);
  EXPECT_TRUE(hasLine(screen, "Thank you for running Kelto!"));
}

TEST(HelpMenu, KeysWaitingAtAPauseAreDiscardedNotTakenAsChoices) {
  RunTree bbs;
  // The keys arrive together once the menu waits, as a held key's repeats do.
  fixtures::RunOutcome outcome = bbs.run({.args = {"?"},
                                          .input = "Cxxxx",
                                          .inputAfter = "Your Choice Sam : ",
                                          .timeoutSeconds = 20});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
  const std::string& screen = outcome.screen;
  EXPECT_NE(screen.find("[-More-]\rToNode        : Destination address, if off system."),
            std::string::npos)
      << screen;
  EXPECT_TRUE(
      hasLine(screen, "** Refer to SAMPLE.CFG and KELTO.DOC for more detailed information. **"));
  EXPECT_EQ(countOf(screen, "  Kelto Help Menu\n"), 2u);
  EXPECT_EQ(screen.find("Your Choice Sam : x"), std::string::npos);
}

}  // namespace
}  // namespace kelto::testing
