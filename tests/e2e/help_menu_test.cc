// KELTO ? through the executable, its keys coming from a pipe or typed on a
// terminal.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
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
  fixtures::RunOutcome outcome = bbs.run(
      {.args = {"?"}, .input = "Cxxxx", .inputAfter = "Your Choice Sam : ", .timeoutSeconds = 20});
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
         a.c_cflag == b.c_cflag &&
         std::string(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
             std::string(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

// On a 24-row terminal the startup page pauses before its first lines would
// scroll away under the banner; at 50 rows the keywords page needs no pause.
TEST(HelpMenu, PagesPauseAtTheTerminalsHeight) {
  struct Case {
    int rows;
    const char* key;
    bool more;
  } cases[] = {{24, "s", true}, {50, "c", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    RunTree bbs;
    PseudoTerminal tty(80, c.rows);
    ASSERT_TRUE(tty.ok());
    pid_t kelto = startOnTerminal(bbs, tty, {"?"});
    tty.readUntil("Your Choice Sam : ");
    tty.type(c.key);
    const std::string shown =
        tty.readUntil(c.more ? "[-More-]" : "<Hit yer favorite key now to continue>");
    EXPECT_EQ(shown.find("[-More-]") != std::string::npos, c.more) << shown;
    if (c.more) {
      EXPECT_EQ(shown.find("<Hit yer"), std::string::npos) << shown;
      tty.type(" ");
      tty.readUntil("<Hit yer favorite key now to continue>");
    }
    tty.type(" ");  // keys waiting at a pause go with the one that ends it
    tty.readUntil("Your Choice Sam : ");
    tty.type("q");
    const std::string end = tty.readUntil("Thank you for running Kelto!");
    if (end.find("Thank you") == std::string::npos) kill(kelto, SIGKILL);
    EXPECT_EQ(waitChild(kelto), 0) << end;
  }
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
  if (end.find("Thank you") == std::string::npos) kill(kelto, SIGKILL);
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
      {{"?"}, "m", "<Hit yer favorite key now to continue>", "\x03", 128 + SIGINT},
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
    const std::string release =
        "\x1b"
        "7\x1b[r\x1b"
        "8";  // region released, cursor kept
    EXPECT_EQ(after.substr(after.size() < release.size() ? 0 : after.size() - release.size()),
              release);
    EXPECT_TRUE(sameSettings(tty.settings(), before));
  }
}

// A job-control shell on terminal args[0]: runs args[2..] (env: RA and drive
// C: at tree root args[1]) as its foreground job. When the job stops, it
// writes "[stopped: cooked]" if the terminal is back in its own settings
// (else "[stopped: changed]") and "[released]" if the job's output asked for
// the scroll region to go, then puts the job in the foreground again and
// continues it. Exits with the job's exit code; 120+ for its own failures.
KELTO_CHILD(job_shell) {
  if (setsid() < 0) return 121;
  int tty = open(args[0].c_str(), O_RDWR);
  if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) return 122;
  signal(SIGTTOU, SIG_IGN);
  termios own;
  tcgetattr(tty, &own);
  const std::string root = args[1];
  std::vector<std::string> argText(args.begin() + 2, args.end());
  std::vector<std::string> envText = {"LC_ALL=C.UTF-8", "TERM=xterm", "RA=" + root + "ra",
                                      "KELTO_DRIVE_C=" + root};
  std::vector<char*> argv, envp;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(tty, getpid());
    signal(SIGTTOU, SIG_DFL);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(tty, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) return 123;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (!WIFSTOPPED(status)) continue;
    tcsetpgrp(tty, getpgrp());
    termios now;
    tcgetattr(tty, &now);
    const bool cooked = now.c_lflag == own.c_lflag && now.c_iflag == own.c_iflag;
    const char* report = cooked ? "[stopped: cooked]" : "[stopped: changed]";
    ssize_t n = write(tty, report, strlen(report));
    (void)n;
    tcsetpgrp(tty, job);
    kill(-job, SIGCONT);
  }
}

TEST(HelpMenu, CtrlZGivesTheTerminalBackAndTheMenuGoesOnAfterwards) {
  RunTree bbs;
  PseudoTerminal tty;
  ASSERT_TRUE(tty.ok());
  const termios before = tty.settings();
  pid_t shell =
      spawnChild("job_shell", {tty.slaveName(), bbs.tree().root(), bbs.tree().programPath(), "?"});
  const std::string prompt = "Your Choice Sam : ";
  ASSERT_NE(tty.readUntil(prompt).find(prompt), std::string::npos);
  tty.type("\x1a");  // Ctrl-Z
  std::string stopped = tty.readUntil("]");
  EXPECT_NE(stopped.find("\x1b[0m"), std::string::npos) << "colours reset";
  EXPECT_NE(stopped.find("\x1b[r"), std::string::npos) << "scroll region released";
  EXPECT_NE(stopped.find("[stopped: cooked]"), std::string::npos) << stopped;
  const std::string resumed = stopped + tty.readUntil("\x1b[5;25r");
  EXPECT_NE(resumed.find("]\x1b"
                         "7\x1b[5;25r"),
            std::string::npos)
      << "region set again";
  // Continued: keys are raw again, without Enter and without echo.
  tty.type("m");
  const std::string page = tty.readUntil("<Hit yer favorite key now to continue>");
  EXPECT_NE(page.find(" Kelto Message Macros"), std::string::npos) << page;
  EXPECT_EQ(page.find(prompt + "m"), std::string::npos) << "no echo: " << page;
  tty.type(" ");
  tty.readUntil(prompt);
  tty.type("q");
  // A job that did not end (its keys lost) is ended with its shell.
  if (tty.readUntil("Thank you for running Kelto!").find("Thank you") == std::string::npos) {
    kill(shell, SIGKILL);
  }
  EXPECT_EQ(waitChild(shell), 0);
  EXPECT_TRUE(sameSettings(tty.settings(), before));
}

}  // namespace
}  // namespace kelto::testing
