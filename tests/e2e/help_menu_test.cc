// KELTO ? through the executable, its keys coming from a pipe or typed on a
// terminal.
#include <signal.h>
#include <stdlib.h>
#include <termios.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "support/child_process.h"
#include "support/pseudo_terminal.h"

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

// Kelto on a terminal of its own (80 x 25, UTF-8), started in the tree.
pid_t startOnTerminal(RunTree& bbs, const PseudoTerminal& tty, std::vector<std::string> args) {
  std::vector<std::string> argv{bbs.tree().programPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string root = bbs.tree().root();
  const char* path = getenv("PATH");
  return tty.spawn(argv,
                   {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "LC_ALL=C.UTF-8",
                    "TERM=xterm", "RA=" + root + "ra", "KELTO_DRIVE_C=" + root},
                   root);
}

// The terminal settings that a program could leave changed.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::string(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
                                       std::string(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

TEST(HelpMenu, CursorAndFunctionKeysOnATerminalOpenNoPage) {
  // Right arrow and F9 are 0 77 (M) and 0 67 (C) on the PC, ESC [ C (C) and
  // ESC [ 20 ~ on a terminal: each is one invalid key, two tones and the
  // menu again.
  RunTree bbs;
  PseudoTerminal tty;
  ASSERT_TRUE(tty.ok());
  const termios before = tty.settings();
  pid_t kelto = startOnTerminal(bbs, tty, {"?"});
  const std::string prompt = "Your Choice Sam : ";
  ASSERT_NE(tty.readUntil(prompt).find("\x1b[5;25r"), std::string::npos);
  for (const char* key : {"\x1b[C", "\x1b[20~", "\x1bOC"}) {
    tty.type(key);
    const std::string shown = tty.readUntil(prompt);
    EXPECT_EQ(countOf(shown, "\a"), 2u) << ::testing::PrintToString(std::string(key));
    EXPECT_EQ(countOf(shown, "Kelto Help Menu"), 1u) << shown;
    EXPECT_EQ(shown.find("Kelto Configuration Keywords"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Kelto Message Macros"), std::string::npos) << shown;
  }
  tty.type("q");
  const std::string end = tty.readUntil("Thank you for running Kelto!");
  EXPECT_NE(end.find("Q\r\n"), std::string::npos) << end;
  EXPECT_EQ(waitChild(kelto), 0);
  EXPECT_TRUE(sameSettings(tty.settings(), before));
}

TEST(HelpMenu, InterruptedPausesLeaveTheTerminalAsItWas) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;     // typed first
    const char* waitFor;  // the pause's prompt
    const char* stop;     // typed to stop it, or nothing: SIGTERM
    int exitCode;
  } cases[] = {
      {{"?"}, "s", "<Hit yer favorite key now to continue>", "\x03", 128 + SIGINT},
      {{"?"}, "c", "[-More-]", nullptr, 128 + SIGTERM},
      {{"/P"}, "", "press any key to Exit...", nullptr, 128 + SIGTERM},
      {{"/P"}, "", "press any key to Exit...", "\x03", 128 + SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.keys + " " + (c.stop ? "Ctrl-C" : "SIGTERM"));
    RunTree bbs;
    PseudoTerminal tty;
    ASSERT_TRUE(tty.ok());
    const termios before = tty.settings();
    pid_t kelto = startOnTerminal(bbs, tty, c.args);
    if (*c.keys) {
      tty.readUntil("Your Choice Sam : ");
      tty.type(c.keys);
    }
    const std::string shown = tty.readUntil(c.waitFor);
    ASSERT_NE(shown.find(c.waitFor), std::string::npos) << shown;
    EXPECT_FALSE(tty.echoing());
    if (c.stop) {
      tty.type(c.stop);
    } else {
      kill(kelto, SIGTERM);
    }
    EXPECT_EQ(waitChild(kelto), c.exitCode);
    const std::string after = tty.readAvailable();
    EXPECT_NE(after.find("\x1b[0m"), std::string::npos) << after;
    const std::string release = "\x1b" "7\x1b[r\x1b" "8";  // region released, cursor kept
    EXPECT_EQ(after.substr(after.size() < release.size() ? 0 : after.size() - release.size()),
              release);
    EXPECT_TRUE(sameSettings(tty.settings(), before));
  }
}

}  // namespace
}  // namespace kelto::testing
