// The words a sysop types to ask for help, the version or a compile do that,
// and never the after-call run; a switch of no meaning is named and passed
// over.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

TEST(CommandWords, HelpWordsShowTheMenuAndPostNothingOnLinux) {
  for (const char* word : {"--help", "-h", "help", "HELP", "?"}) {
    SCOPED_TRACE(word);
    VipTree bbs;
    // The menu takes its choice from the input, and Q lets the run end with exit code 0.
    const fixtures::RunOutcome outcome = bbs.run({.args = {word}, .input = "Q"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.screen.find("  Kelto Help Menu\n"), std::string::npos) << outcome.screen;
    EXPECT_EQ(outcome.screen.find("Scanning RA logfile"), std::string::npos);
    // An after-call run on this tree posts one message, as the unknown-switch test shows, so no
    // message and an empty activity log tell that none was started.
    EXPECT_EQ(bbs.hudsonMessages(), 0u);
    EXPECT_EQ(bbs.tree().activityLog(), "");
  }
}

TEST(CommandWords, VersionIsTheBannersFirstLineAloneOnLinux) {
  VipTree bbs;
  const fixtures::RunOutcome outcome = bbs.run({.args = {"--version"}});
  EXPECT_EQ(outcome.exitCode, 0);
  // Compares the whole output, so a second banner line would fail here.
  EXPECT_EQ(outcome.screen, "Kelto - Version 1.03\n");
  EXPECT_EQ(bbs.hudsonMessages(), 0u);
  EXPECT_EQ(bbs.tree().activityLog(), "");
}

TEST(CommandWords, LangWithASwitchMarkCompilesAsTheHelpPageShowsIt) {
  for (const char* word : {"/LANG", "-lang"}) {
    SCOPED_TRACE(word);
    VipTree bbs;
    bbs.tree().write("LANGUAGE.TXT", fixtures::crlfLines({"; mine", "Dropped!"}));
    const fixtures::RunOutcome outcome = bbs.run({.args = {word, "LANGUAGE.TXT"}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Language File Compiled")) << outcome.screen;
    // One length byte and the eight characters of "Dropped!" make the 9 bytes. The literal is in
    // two parts because D is a hex digit and would otherwise be taken into the \x08 escape.
    EXPECT_EQ(bbs.tree().read("kelto/lang.vip").substr(46, 9),
              "\x08"
              "Dropped!");
    EXPECT_EQ(bbs.hudsonMessages(), 0u);
  }
}

TEST(CommandWords, UnknownSwitchIsNamedAndTheRunGoesOn) {
  VipTree bbs;
  const fixtures::RunOutcome outcome = bbs.run({.args = {"/X", "--quiet"}});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(hasLine(outcome.screen, "!  Unknown switch ignored: /X")) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "!  Unknown switch ignored: --quiet")) << outcome.screen;
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  // Guards the begin() + 2 below, which would run past the end with fewer events.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
            (std::vector<std::string>{"Unknown switch ignored: /X",
                                      "Unknown switch ignored: --quiet"}));
  // The posted message shows that the after-call run was carried through despite both switches.
  EXPECT_EQ(bbs.hudsonMessages(), 1u);
}

}  // namespace
}  // namespace kelto::testing
