// Screen and keyboard on a real terminal (a pseudo-terminal) and on pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/posix_keyboard.h"
#include "platform/posix_platform.h"
#include "platform/posix_screen.h"
#include "platform/posix_system.h"
#include "platform/terminal.h"
#include "support/child_process.h"
#include "support/pseudo_terminal.h"

namespace kelto {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PseudoTerminal;

// The status-line sequence used by the output tests below.
void drawStatusLines(Screen& screen) {
  // The colour is held back until something is drawn: the terminal tests expect the window
  // sequences first and the code for attribute 14 after them, just before the clear.
  screen.setAttribute(14);
  screen.setWindow(1, 5, 80, 25);
  screen.clearScreen();
  screen.write("\xFE  Scan");
  screen.carriageReturn();
  // On a pipe this leaves no trace, so the plain text runs straight from the carriage return into
  // the next two characters.
  screen.clearToEndOfLine();
  screen.writeLine("\xCD\xCD");
  screen.setAttribute(screen.startupAttribute());
  screen.writeLine("end");
}

// Reads until end of file, which comes once no process holds the write end. The caller must close
// its own copy first, or the last read blocks for good.
std::string drainPipe(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST(PosixScreenTest, PlainOutputHasNoEscapesInAnyCharacterSet) {
  struct Case {
    Charset charset;
    const char* expected;
  } cases[] = {
      {Charset::kCp437, "\xFE  Scan\r\xCD\xCD\nend\n"},
      {Charset::kUtf8, "\u25A0  Scan\r\u2550\u2550\nend\n"},
      {Charset::kAscii, "*  Scan\r==\nend\n"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
      // The inner scope destroys the screen while its descriptor is still open, so whatever its
      // destructor sends reaches the pipe.
      PosixScreen screen(PosixScreen::Options{fds[1], false, c.charset});
      drawStatusLines(screen);
    }
    close(fds[1]);
    EXPECT_EQ(drainPipe(fds[0]), c.expected) << static_cast<int>(c.charset);
    close(fds[0]);
  }
}

// A packet socket keeps the writes apart: each read takes exactly one.
class WriteCounter {
 public:
  // fds_[0] is the reading side, fds_[1] the one handed to the screen. SOCK_SEQPACKET keeps record
  // borders, where a pipe would run two writes together.
  WriteCounter() { ok_ = socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) == 0; }
  ~WriteCounter() {
    // After a failed socketpair there is nothing to close.
    if (ok_) {
      close(fds_[0]);
      close(fds_[1]);
    }
  }
  bool ok() const { return ok_; }
  int fd() const { return fds_[1]; }
  // The writes that have arrived so far, one text each.
  std::vector<std::string> writes() {
    std::vector<std::string> all;
    char buffer[65536];
    ssize_t n;
    // MSG_DONTWAIT makes recv fail instead of block once the queue is empty, and that ends the
    // loop. What was read is gone, so the next call returns newer writes alone.
    while ((n = recv(fds_[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      all.emplace_back(buffer, static_cast<size_t>(n));
    }
    return all;
  }

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

// Text is gathered until a line end, so the first line leaves together with the window, colour and
// clearing sequences before it. On a terminal the third write comes from the destructor, which
// releases the scroll region.
TEST(PosixScreenTest, EachLineLeavesInOneWrite) {
  struct Case {
    bool terminal;
    std::vector<std::string> writes;
  } cases[] = {
      {false, {"\xFE  Scan\r\xCD\xCD\n", "end\n"}},
      {true,
       {"\x1b[5;25r\x1b[5;1H\x1b[0;93m" +
            [] {
              std::string clear;
              // One move and one erase for each window row, 21 in all for rows 5 to 25. Erasing
              // the whole screen instead would also wipe rows 1 to 4.
              for (int row = 5; row <= 25; ++row)
                clear += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
              return clear;
            }() +
            "\x1b[5;1H\xFE  Scan\r\x1b[K\xCD\xCD\n",
        "\x1b[0mend\n",
        "\x1b"
        "7\x1b[r\x1b"
        "8"}},
  };
  for (const Case& c : cases) {
    WriteCounter counter;
    ASSERT_TRUE(counter.ok());
    {
      PosixScreen screen(PosixScreen::Options{counter.fd(), c.terminal, Charset::kCp437});
      drawStatusLines(screen);
    }
    EXPECT_EQ(counter.writes(), c.writes) << "terminal " << c.terminal;
  }
}

// The keyboard and the system object are never given the screen, yet their waits must push out its
// unfinished line. The pending text therefore has to be reachable from outside the screen object.
TEST(PosixScreenTest, PieceOfALineLeavesBeforeEveryWait) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  close(input[1]);  // input has ended: no wait blocks
  WriteCounter counter;
  ASSERT_TRUE(counter.ok());
  PosixScreen screen(PosixScreen::Options{counter.fd(), false, Charset::kCp437});
  PosixKeyboard keyboard(input[0], counter.fd());
  PosixSystem system;
  struct Case {
    const char* wait;
    std::function<void()> run;
  } cases[] = {
      {"key test", [&] { keyboard.keyPressed(); }},
      {"key read", [&] { keyboard.readKey(); }},
      {"delay", [&] { keyboard.delayMs(1); }},
      {"lock wait", [&] { system.sleepMs(1); }},
  };
  for (const Case& c : cases) {
    screen.write("Press a key: ");
    // Proves that the text is still held, so that the write seen after the wait was caused by the
    // wait.
    EXPECT_THAT(counter.writes(), ::testing::IsEmpty()) << c.wait;
    c.run();
    EXPECT_EQ(counter.writes(), std::vector<std::string>{"Press a key: "}) << c.wait;
  }
  close(input[0]);
}

TEST(PosixScreenTest, LowCodesShowTheirPicturesButTheBellRings) {
  // The arrow of the "User" line is code 16; the bell before grave errors
  // stays a bell, and line ends stay line ends.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PosixScreen screen(PosixScreen::Options{fds[1], false, Charset::kUtf8});
    // No line end and no wait follows, so this text leaves when the screen is destroyed. Codes 16,
    // 1 and 31 become the pictures U+25BA, U+263A and U+25BC, while 7 and 13 pass unchanged.
    screen.write("\xCD\x10 \x07!\x01\x1F\r");
  }
  close(fds[1]);
  EXPECT_EQ(drainPipe(fds[0]), "\u2550\u25BA \a!\u263A\u25BC\r");
  close(fds[0]);
}

TEST(PosixScreenTest, TerminalWithoutUtf8GetsNoRawControlCodes) {
  // ESC, SO and the like would steer the terminal and leave it changed; in
  // plain text they stay the bytes they were.
  PseudoTerminal tty;
  ASSERT_TRUE(tty.ok());
  {
    PosixScreen screen(PosixScreen::Options{tty.slave(), true, Charset::kCp437});
    screen.write("\x1b[2J\x0e\x10\xfe\a\b\r");
  }
  // ESC, 0x0E and 0x10 each turn into a question mark, so "[2J" arrives as harmless text. Bell,
  // backspace, carriage return and the high byte 0xFE pass. With no colour or window set, the
  // destructor adds nothing.
  EXPECT_EQ(tty.readAvailable(), "?[2J??\xfe\a\b\r");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PosixScreen screen(PosixScreen::Options{fds[1], false, Charset::kCp437});
    screen.write("\x1b\x0e");
  }
  close(fds[1]);
  EXPECT_EQ(drainPipe(fds[0]), "\x1b\x0e");
  close(fds[0]);
}

TEST(PosixScreenTest, TerminalGetsColoursScrollRegionAndLineControls) {
  PseudoTerminal tty;
  ASSERT_TRUE(tty.ok());
  {
    PosixScreen screen(PosixScreen::Options{tty.slave(), true, Charset::kUtf8});
    drawStatusLines(screen);
  }
  std::string clearWindow;
  for (int row = 5; row <= 25; ++row) clearWindow += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  // The "\r\n" comes from the terminal's own output processing; the socket test gets a bare "\n"
  // for the same calls. Releasing the region moves the cursor home, hence the save (ESC 7) and
  // restore (ESC 8) around it. The literals are split because "\x1b7" would be read as one longer
  // hex escape.
  EXPECT_EQ(tty.readAvailable(),
            "\x1b[5;25r\x1b[5;1H"  // window rows 5-25
            "\x1b[0;93m" +
                clearWindow +
                "\x1b[5;1H"  // yellow, clear the window only
                "\u25A0  Scan\r\x1b[K\u2550\u2550\r\n"
                "\x1b[0mend\r\n"  // the startup attribute: defaults
                "\x1b"
                "7\x1b[r\x1b"
                "8");  // region released, cursor kept
}

// A bottom of 25 means the last row, whatever the terminal has: 40 rows give a region of 5-40. A
// smaller bottom is kept, so 20 stays 20 on 40 rows. Neither may pass the real height: 20 on 18
// rows becomes 18.
TEST(PosixScreenTest, WindowReachesTheTerminalsLastRowAndNoFurther) {
  struct Case {
    int rows;
    uint8_t bottom;
    const char* region;
  } cases[] = {
      {25, 25, "\x1b[5;25r"}, {40, 25, "\x1b[5;40r"}, {24, 25, "\x1b[5;24r"},
      {40, 20, "\x1b[5;20r"}, {18, 20, "\x1b[5;18r"},
  };
  for (const Case& c : cases) {
    PseudoTerminal tty(80, c.rows);
    ASSERT_TRUE(tty.ok());
    {
      PosixScreen screen(PosixScreen::Options{tty.slave(), true, Charset::kCp437});
      screen.setWindow(1, 5, 80, c.bottom);
    }
    EXPECT_EQ(tty.readAvailable(50), std::string(c.region) +
                                         "\x1b[5;1H\x1b"
                                         "7\x1b[r\x1b"
                                         "8")
        << c.rows << " rows, window to " << int(c.bottom);
  }
}

// PC attributes count blue as 1 and red as 4, ANSI the other way round, so 1 gives 34 and 4 gives
// 31. Adding 8 picks the bright range: 12 is 8 + 4 and gives 91. The high nibble is the
// background: 0x1F gives 97 on 44. Attribute 7 sends no code.
TEST(PosixScreenTest, AttributesMapOntoAnsiColours) {
  struct Case {
    uint8_t attribute;
    const char* code;
  } cases[] = {
      {1, "\x1b[0;34m"},       {3, "\x1b[0;36m"},
      {4, "\x1b[0;31m"},       {6, "\x1b[0;33m"},
      {8, "\x1b[0;90m"},       {11, "\x1b[0;96m"},
      {12, "\x1b[0;91m"},      {15, "\x1b[0;97m"},
      {0x1F, "\x1b[0;97;44m"}, {7, ""},
  };
  for (const Case& c : cases) {
    PseudoTerminal tty;
    ASSERT_TRUE(tty.ok());
    {
      PosixScreen screen(PosixScreen::Options{tty.slave(), true, Charset::kCp437});
      screen.setAttribute(c.attribute);
      screen.write("x");
    }
    // A reset is due at the end only if a colour was sent before.
    std::string reset = *c.code ? "\x1b[0m" : "";
    EXPECT_EQ(tty.readAvailable(50), std::string(c.code) + "x" + reset) << int(c.attribute);
  }
}

TEST(PosixScreenTest, TerminalModeNeedsATerminalAndNoNoColor) {
  PseudoTerminal tty;
  ASSERT_TRUE(tty.ok());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The variable may be set in the environment the tests run in, which would fail the first check.
  unsetenv("NO_COLOR");
  EXPECT_TRUE(PosixScreen::detect(tty.slave()).terminal);
  EXPECT_FALSE(PosixScreen::detect(fds[1]).terminal);
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(PosixScreen::detect(tty.slave()).terminal);
  unsetenv("NO_COLOR");
  close(fds[0]);
  close(fds[1]);

  // LC_ALL outranks LANG and LC_CTYPE, so the result does not depend on the user's settings. Both
  // answers are asked for in one process, so the first must not be cached.
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(localeIsUtf8());
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(localeIsUtf8());
  unsetenv("LC_ALL");
}

TEST(PosixKeyboardTest, PipedKeysEndWithoutWaiting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "aQ", 2), 2);
  // With the write end closed, the keyboard meets end of input after the two keys instead of
  // waiting for more.
  close(fds[1]);
  PosixKeyboard keyboard(fds[0], -1);
  EXPECT_TRUE(keyboard.keyPressed());
  EXPECT_EQ(keyboard.readKey(), 'a');
  EXPECT_EQ(keyboard.readKey(), 'Q');
  EXPECT_FALSE(keyboard.keyPressed());
  EXPECT_EQ(keyboard.readKey(), Keyboard::kEndOfInput);
  // End of input lasts: asking again gives the same answer and does not block.
  EXPECT_EQ(keyboard.readKey(), Keyboard::kEndOfInput);
  close(fds[0]);
}

TEST(PosixKeyboardTest, TerminalKeysComeRawWithoutEchoAndOneBellPerTone) {
  PseudoTerminal tty;
  ASSERT_TRUE(tty.ok());
  {
    PosixKeyboard keyboard(tty.slave(), tty.slave());
    EXPECT_FALSE(keyboard.keyPressed());
    EXPECT_FALSE(tty.echoing());
    tty.type("x");
    // In the usual line mode the terminal would hold back the "x" until Enter.
    EXPECT_EQ(keyboard.readKey(), 'x') << "no line end needed";
    keyboard.toneOn(440);
    // A new pitch without a toneOff between belongs to the same tone and rings no second bell. The
    // five calls make two tones, hence two bells.
    keyboard.toneOn(880);
    keyboard.toneOff();
    keyboard.toneOn(440);
    keyboard.toneOff();
    EXPECT_EQ(tty.readAvailable(), "\a\a") << "the key is not echoed";
  }
  // Takes no keyboard, which is already destroyed here, so the saved terminal settings live
  // outside that object.
  restoreTerminal();
  EXPECT_TRUE(tty.echoing());
}

// A special key arrives as two values, 0 and then the scan code: Right is 0, 77. Esc alone starts
// like a sequence and can be told apart only because nothing follows it.
TEST(PosixKeyboardTest, TerminalKeySequencesComeAsThePcKeyboardGivesThem) {
  struct Case {
    const char* typed;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[C", {0, 77}},     // Right (xterm, normal cursor keys)
      {"\x1bOA", {0, 72}},     // Up (application cursor keys)
      {"\x1b[1;5D", {0, 75}},  // Ctrl-Left: the modifier is not told apart
      {"\x1bOP", {0, 59}},     // F1
      {"\x1b[[E", {0, 63}},    // F5 on the Linux console
      {"\x1b[15~", {0, 63}},   // F5
      {"\x1b[24~", {0, 134}},  // F12
      {"\x1b[6~", {0, 81}},    // Page Down
      {"\x1b[3~", {0, 83}},    // Delete
      {"\x1b[99~", {0, 0}},    // unknown: still one key
      {"\x1b"
       "c",
       {0, 46}},  // Alt-C
      {"\x1b"
       "1",
       {0, 120}},            // Alt-1
      {"\x1b", {27}},        // Esc on its own
      {"\x1b!", {27, '!'}},  // Esc, then an ordinary key
      {"\r", {13}},          // Enter
      {"q", {'q'}},
  };
  for (const Case& c : cases) {
    PseudoTerminal tty;
    ASSERT_TRUE(tty.ok());
    {
      PosixKeyboard keyboard(tty.slave(), tty.slave());
      // Comes before any typing, so the terminal mode is already changed when the bytes arrive.
      EXPECT_FALSE(keyboard.keyPressed());
      tty.type(c.typed);
      std::vector<int> keys;
      // First through keyPressed, as the pauses take keys, once the bytes
      // have arrived; then through readKey alone, as the menu takes them.
      struct pollfd arrived = {tty.slave(), POLLIN, 0};
      // Waits up to two seconds for the bytes; without it the loop below could ask too early, find
      // no key and end with an empty list.
      ASSERT_EQ(poll(&arrived, 1, 2000), 1);
      while (keyboard.keyPressed()) keys.push_back(keyboard.readKey());
      EXPECT_EQ(keys, c.keys) << ::testing::PrintToString(std::string(c.typed));
      tty.type(c.typed);
      std::vector<int> read;
      // Reads exactly as many values as expected, since one readKey more would wait for a key that
      // never comes.
      for (size_t i = 0; i < c.keys.size(); ++i) read.push_back(keyboard.readKey());
      EXPECT_EQ(read, c.keys) << "readKey " << ::testing::PrintToString(std::string(c.typed));
      // Nothing of the sequence may be left over, such as the "~" of an unknown one.
      EXPECT_FALSE(keyboard.keyPressed());
    }
    // Must run while this round's terminal is still open; the next round creates another.
    restoreTerminal();
  }
}

// The UTF-8 bytes are joined to one character and looked up in code page 437: C3 A9 gives 0x82. A
// character without a place there gives "?". In "\xc3x" the "x" cannot continue the lead byte, so
// the broken part becomes "?" and the "x" stays a key.
TEST(PosixKeyboardTest, CharacterTypedInUtf8IsOneKeyOfThePcCodePage) {
  struct Case {
    const char* locale;
    const char* typed;
    std::vector<int> keys;
  } cases[] = {
      {"C.UTF-8", "\xc3\xa9", {0x82}},     // é
      {"C.UTF-8", "\xe2\x96\xa0", {254}},  // ■
      {"C.UTF-8", "\xe2\x82\xac", {'?'}},  // €: not on the PC
      {"C.UTF-8", "\xc3x", {'?', 'x'}},    // broken off
      {"C", "\xc3\xa9", {0xc3, 0xa9}},     // bytes are keys without UTF-8
  };
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    PseudoTerminal tty;
    ASSERT_TRUE(tty.ok());
    {
      PosixKeyboard keyboard(tty.slave(), tty.slave());
      tty.type(c.typed);
      std::vector<int> keys;
      for (size_t i = 0; i < c.keys.size(); ++i) keys.push_back(keyboard.readKey());
      EXPECT_EQ(keys, c.keys) << c.locale << " " << ::testing::PrintToString(std::string(c.typed));
      EXPECT_FALSE(keyboard.keyPressed());
    }
    restoreTerminal();
  }
  unsetenv("LC_ALL");
}

// On a pipe nothing is decoded: the bytes that mean Right on a terminal, there 0 and 77, come
// through as three separate keys.
TEST(PosixKeyboardTest, PipedBytesStayKeysOfTheirOwn) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "\x1b[C\r", 4), 4);
  close(fds[1]);
  PosixKeyboard keyboard(fds[0], -1);
  EXPECT_EQ(keyboard.readKey(), 27);
  EXPECT_EQ(keyboard.readKey(), '[');
  EXPECT_EQ(keyboard.readKey(), 'C');
  EXPECT_EQ(keyboard.readKey(), '\r');
  EXPECT_EQ(keyboard.readKey(), Keyboard::kEndOfInput);
  close(fds[0]);
}

// Makes args[0] its controlling terminal, then asks a process in another
// process group (a background job) for keys. Exit 0: no key and end of input
// at once; 4: the job was stopped for reading the terminal.
KELTO_CHILD(background_reader) {
  // Only a session leader without a controlling terminal can acquire one, so this has to precede
  // the ioctl.
  if (setsid() < 0) return 2;
  int tty = open(args[0].c_str(), O_RDWR);
  if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) return 3;
  pid_t job = fork();
  if (job == 0) {
    // In a group of its own the job is not in the terminal's foreground group, and a plain read
    // would stop it with SIGTTIN.
    setpgid(0, 0);
    PosixKeyboard keyboard(tty, tty);
    bool pressed = keyboard.keyPressed();
    int key = keyboard.readKey();
    // _exit skips the exit handlers and buffers copied from the parent by fork.
    _exit(!pressed && key == Keyboard::kEndOfInput ? 0 : 1);
  }
  int status = 0;
  // WUNTRACED also reports a stopped job; without it a stopped job would leave this process
  // waiting forever.
  waitpid(job, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    // SIGKILL ends even a stopped process; the second waitpid then collects it.
    kill(job, SIGKILL);
    waitpid(job, &status, 0);
    return 4;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 5;
}

TEST(PosixKeyboardTest, BackgroundJobGetsNoKeysInsteadOfBeingStopped) {
  PseudoTerminal tty;
  ASSERT_TRUE(tty.ok());
  // A key is really waiting, so the child's "no key" cannot come from an empty terminal.
  tty.type("x");
  pid_t child = testing::spawnChild("background_reader", {tty.slaveName()});
  EXPECT_EQ(testing::waitChild(child), 0);
  // The background job must not have switched the terminal's mode either.
  EXPECT_TRUE(tty.echoing());
}

// ---- Endings: the terminal is left as it was found ----------------------

// Draws in colour inside a window with the keyboard raw, says "ready", then
// ends as args[0] says.
KELTO_CHILD(terminal_user) {
  auto posix = makePosixPlatform(0, nullptr);
  Platform& platform = posix->platform();
  platform.keyboard.keyPressed();
  platform.screen.setAttribute(12);
  platform.screen.setWindow(1, 5, 80, 25);
  platform.screen.writeLine("ready");
  if (args[0] == "return") return 0;
  if (args[0] == "exit") platform.system.exitProcess(3);
  if (args[0] == "stop") runtimeStop(platform, 101, "Log");
  // Bounds the wait to about ten seconds, so a signal that fails to end the process shows up as
  // exit code 9 and not as a hang.
  for (int i = 0; i < 1000; ++i) platform.system.sleepMs(10);  // wait for the signal
  return 9;
}

TEST(TerminalRestoreTest, EveryEndingResetsColoursRegionAndEcho) {
  struct Case {
    const char* ending;
    int signal;
    int exitCode;
  } cases[] = {
      {"signal", SIGTERM, 128 + SIGTERM},
      {"signal", SIGINT, 128 + SIGINT},
      {"return", 0, 0},
      {"exit", 0, 3},
      {"stop", 0, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ending) + " " + std::to_string(c.signal));
    PseudoTerminal tty;
    ASSERT_TRUE(tty.ok());
    ASSERT_TRUE(tty.echoing());
    pid_t child =
        testing::spawnChildWithStdio("terminal_user", {c.ending}, tty.slave(), tty.slave());
    // Once "ready" is seen, colour, region and keyboard mode are all changed, so a signal sent now
    // has something to undo.
    std::string before = tty.readUntil("ready");
    ASSERT_THAT(before, HasSubstr("\x1b[5;25r"));
    ASSERT_THAT(before, HasSubstr("\x1b[0;91mready"));
    if (c.signal) {
      // Checked for the signal cases alone: in the others the child goes on to its end by itself
      // and may have restored the echo already.
      EXPECT_FALSE(tty.echoing());
      kill(child, c.signal);
    }
    EXPECT_EQ(testing::waitChild(child), c.exitCode);
    // The first read may have taken bytes beyond "ready", so they are joined with the rest before
    // the ending is checked.
    std::string after = before.substr(before.find("ready")) + tty.readAvailable();
    EXPECT_THAT(after, HasSubstr("\x1b[0m"));
    EXPECT_THAT(after, EndsWith("\x1b"
                                "7\x1b[r\x1b"
                                "8"));
    EXPECT_TRUE(tty.echoing());
    if (c.exitCode == 101) {
      EXPECT_THAT(after, HasSubstr("Runtime error 101 at Log\r\n"));
    }
  }
}

// Writes half a line, then ends as args[0] says; for "signal" it stops
// itself first, so that the test can signal it while the half line waits.
KELTO_CHILD(half_line) {
  auto posix = makePosixPlatform(0, nullptr);
  Platform& platform = posix->platform();
  platform.screen.write("half a line");
  if (args[0] == "return") return 0;
  if (args[0] == "exit") platform.system.exitProcess(3);
  if (args[0] == "stop") runtimeStop(platform, 101, "Log");
  // Stops with the half line still unsent. The loop below uses pause and not the platform's sleep,
  // which would send the text before the signal could.
  raise(SIGSTOP);
  for (;;) pause();
}

TEST(TerminalRestoreTest, HalfALineIsNotLostAtAnyEnding) {
  struct Case {
    const char* ending;
    int exitCode;
    const char* output;
  } cases[] = {
      {"return", 0, "half a line"},
      {"exit", 3, "half a line"},
      {"stop", 101, "half a lineRuntime error 101 at Log\n"},
      {"signal", 128 + SIGTERM, "half a line"},
  };
  for (const Case& c : cases) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = testing::spawnChildWithStdio("half_line", {c.ending}, -1, out[1]);
    // The child must hold the last write end, or drainPipe would never see end of file.
    close(out[1]);
    if (std::string(c.ending) == "signal") {
      int status = 0;
      // Returns when the child has stopped itself, which proves that the half line is already
      // written to the screen object.
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      ASSERT_TRUE(WIFSTOPPED(status));
      // SIGTERM stays pending while the child is stopped; SIGCONT lets it run again and receive
      // it.
      kill(child, SIGTERM);
      kill(child, SIGCONT);
    }
    EXPECT_EQ(drainPipe(out[0]), c.output) << c.ending;
    EXPECT_EQ(testing::waitChild(child), c.exitCode) << c.ending;
    close(out[0]);
  }
}

}  // namespace
}  // namespace kelto
