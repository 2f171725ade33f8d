#include "platform/terminal.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>

namespace kelto {
namespace {

volatile sig_atomic_t coloursFd = -1;
volatile sig_atomic_t regionFd = -1;
volatile sig_atomic_t rawFd = -1;
struct termios savedInput;
bool installed = false;

void writeAll(int fd, const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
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

}  // namespace

void noteTerminalColours(int fd, bool changed) { coloursFd = changed ? fd : -1; }

void noteTerminalScrollRegion(int fd, bool set) { regionFd = set ? fd : -1; }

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
  rawFd = fd;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  // Enter is CR (13), as on the PC, not the line feed it is turned into.
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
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
  int fd = coloursFd;
  if (fd >= 0) {
    coloursFd = -1;
    writeAll(fd, "\x1b[0m");
  }
  fd = regionFd;
  if (fd >= 0) {
    regionFd = -1;
    // Releasing the region homes the cursor: keep it where it is.
    writeAll(fd, "\x1b" "7\x1b[r\x1b" "8");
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
}

}  // namespace kelto
