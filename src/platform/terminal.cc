#include "platform/terminal.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>
#include <string_view>

namespace kelto {
namespace {

volatile sig_atomic_t coloursFd = -1;
volatile sig_atomic_t regionFd = -1;
volatile sig_atomic_t rawFd = -1;
struct termios savedInput;
struct termios rawInput;  // the settings raw input was switched to
bool installed = false;

// The sequences that set the output's colours and scroll region as they are
// now, written again when the program continues after a stop. A length of 0
// while one is being changed keeps a stop at that moment from reading half.
constexpr size_t kCodeSize = 32;
char colourCode[kCodeSize];
volatile sig_atomic_t colourCodeLength = 0;
char regionCode[kCodeSize];
volatile sig_atomic_t regionCodeLength = 0;

void remember(char* buffer, volatile sig_atomic_t& length, std::string_view code) {
  length = 0;
  const size_t n = code.size() < kCodeSize ? code.size() : 0;
  memcpy(buffer, code.data(), n);
  length = static_cast<sig_atomic_t>(n);
}

void writeAll(int fd, const char* text, size_t left) {
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void writeAll(int fd, const char* text) { writeAll(fd, text, strlen(text)); }

// The screen's queued output. A signal handler may write it out at any
// moment, so the main flow only ever appends behind `queuedLength` and moves
// it on once the bytes are in place (a piece still being copied at the
// signal is not yet queued), and the handler only moves `queuedSent` on.
// Only the main flow empties the queue, and it clears the length before the
// sent count, so a handler in between finds nothing to write. The one
// overlap left: a signal that cuts into a flush between its write and the
// count's update writes that piece a second time.
constexpr size_t kQueueSize = 8192;
char queued[kQueueSize];
volatile sig_atomic_t queuedFd = -1;
volatile sig_atomic_t queuedLength = 0;
volatile sig_atomic_t queuedSent = 0;

// Writes what is queued and not yet sent; safe in a signal handler.
void writeQueued() {
  const int fd = queuedFd;
  while (queuedSent < queuedLength) {
    const sig_atomic_t from = queuedSent;
    ssize_t n = write(fd, queued + from, static_cast<size_t>(queuedLength - from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      queuedSent = queuedLength;  // a closed or broken output takes nothing more
      return;
    }
    queuedSent = static_cast<sig_atomic_t>(from + n);
  }
}

void onSignal(int signal) {
  int saved = errno;
  restoreTerminal();
  errno = saved;
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void atExit() { restoreTerminal(); }

void onStop(int signal);

void catchStop() {
  struct sigaction handler = {};
  handler.sa_handler = onStop;
  sigemptyset(&handler.sa_mask);
  sigaction(SIGTSTP, &handler, nullptr);
}

// Ctrl-Z: the terminal goes back to the shell as it was found while the
// program is stopped. When continued, the output gets its scroll region and
// colours again; the keyboard switches back to raw input at its next read.
void onStop(int signal) {
  int saved = errno;
  const int colours = coloursFd;
  const int region = regionFd;
  const int input = rawFd;
  restoreTerminal();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t stop, previous;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  sigprocmask(SIG_UNBLOCK, &stop, &previous);
  raise(signal);  // stopped here until continued
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  catchStop();
  // Raw input again before anything is shown, so that no key typed after
  // the output reappears is taken in the shell's line mode. The settings
  // the shell hands back are the ones to restore at the end.
  if (input >= 0 && !terminalInBackground(input) && tcgetattr(input, &savedInput) == 0 &&
      tcsetattr(input, TCSANOW, &rawInput) == 0) {
    rawFd = input;
  }
  if (region >= 0 && regionCodeLength > 0 && !terminalInBackground(region)) {
    writeAll(region,
             "\x1b"
             "7");
    ssize_t n = write(region, regionCode, static_cast<size_t>(regionCodeLength));
    (void)n;
    writeAll(region,
             "\x1b"
             "8");
    regionFd = region;
  }
  if (colours >= 0 && colourCodeLength > 0 && !terminalInBackground(colours)) {
    ssize_t n = write(colours, colourCode, static_cast<size_t>(colourCodeLength));
    (void)n;
    coloursFd = colours;
  }
  errno = saved;
}

}  // namespace

void queueTerminalOutput(int fd, std::string_view bytes) {
  // A queue that has been written out (by a restore) starts again empty.
  if (queuedFd != fd || queuedSent == queuedLength ||
      static_cast<size_t>(queuedLength) + bytes.size() > kQueueSize) {
    flushTerminalOutput();
  }
  if (bytes.size() > kQueueSize) {
    writeAll(fd, bytes.data(), bytes.size());
    return;
  }
  queuedFd = fd;
  const sig_atomic_t at = queuedLength;
  memcpy(queued + at, bytes.data(), bytes.size());
  queuedLength = static_cast<sig_atomic_t>(at + bytes.size());
}

void flushTerminalOutput() {
  writeQueued();
  queuedLength = 0;
  queuedSent = 0;
}

void noteTerminalColours(int fd, bool changed) { coloursFd = changed ? fd : -1; }

void noteTerminalScrollRegion(int fd, bool set) { regionFd = set ? fd : -1; }

void noteTerminalColourCode(std::string_view code) { remember(colourCode, colourCodeLength, code); }

void noteTerminalRegionCode(std::string_view code) { remember(regionCode, regionCodeLength, code); }

bool terminalInBackground(int fd) {
  pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground != getpgrp();
}

bool enterRawTerminalInput(int fd) {
  if (rawFd == fd) return true;
  struct termios settings;
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return false;
  // A process in the background would be stopped (SIGTTOU) by changing the
  // settings; it reads the terminal as it is.
  if (terminalInBackground(fd)) return false;
  savedInput = settings;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  // Enter is CR (13), as on the PC, not the line feed it is turned into.
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  rawInput = settings;
  rawFd = fd;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    rawFd = -1;
    return false;
  }
  return true;
}

void restoreTerminal() {
  restoreTerminalOutput();
  int fd = rawFd;
  if (fd >= 0) {
    rawFd = -1;
    // Blocking SIGTTOU lets a process that has been moved to the background
    // restore the settings instead of being stopped.
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(fd, TCSANOW, &savedInput);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
}

void restoreTerminalOutput() {
  writeQueued();
  int fd = coloursFd;
  if (fd >= 0) {
    coloursFd = -1;
    writeAll(fd, "\x1b[0m");
  }
  fd = regionFd;
  if (fd >= 0) {
    regionFd = -1;
    // Releasing the region homes the cursor: keep it where it is.
    writeAll(fd,
             "\x1b"
             "7\x1b[r\x1b"
             "8");
  }
}

void installTerminalRestore() {
  if (installed) return;
  installed = true;
  atexit(atExit);
  signal(SIGPIPE, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction handler = {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    sigaction(signal, &handler, nullptr);
  }
  struct sigaction previous;
  if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) catchStop();
}

}  // namespace kelto
