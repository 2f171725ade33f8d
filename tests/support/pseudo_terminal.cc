/*
 * Opens a master and slave pair, then reads and types on the master while a spawned process uses
 * the slave as its terminal. The constructor stops at the first step that fails, which leaves a
 * descriptor at -1 for ok() to report. The object keeps its own slave descriptor open for its
 * whole life, so settings() and echoing() can query the terminal, and a child's exit does not hang
 * up the master.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kelto::testing {

PseudoTerminal::PseudoTerminal(int columns, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const char* name = ptsname(master_);
  if (!name) return;
  slaveName_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return;
  struct winsize size = {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(slave_, TIOCSWINSZ, &size);
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

std::string PseudoTerminal::readUntil(std::string_view marker, int timeoutMs) {
  std::string out;
  int waited = 0;
  while (out.find(marker) == std::string::npos && waited < timeoutMs) {
    struct pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) {
      // Only polls that find nothing count toward the limit: with timeoutMs at 5000, 100 of them
      // end the loop.
      waited += 50;
      continue;
    }
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

std::string PseudoTerminal::readAvailable(int quietMs) {
  std::string out;
  for (;;) {
    struct pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, quietMs) <= 0) break;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

void PseudoTerminal::type(std::string_view keys) {
  ssize_t n = write(master_, keys.data(), keys.size());
  (void)n;
}

struct termios PseudoTerminal::settings() const {
  struct termios settings = {};
  tcgetattr(slave_, &settings);
  return settings;
}

pid_t PseudoTerminal::spawn(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env,
                            const std::string& workingDir) const {
  // execve takes writable char pointers, which these copies supply. They are built before fork, so
  // the child allocates nothing.
  std::vector<std::string> argText = argv, envText = env;
  std::vector<char*> args, envp;
  for (std::string& arg : argText) args.push_back(arg.data());
  args.push_back(nullptr);
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Only a session leader without a controlling terminal can claim one through TIOCSCTTY, so
  // setsid comes first.
  if (setsid() < 0) _exit(125);
  int tty = open(slaveName_.c_str(), O_RDWR);
  if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(125);
  dup2(tty, 0);
  dup2(tty, 1);
  dup2(tty, 2);
  // When a standard descriptor was closed beforehand, tty can itself be 0, 1 or 2, and closing it
  // would lose that stream.
  if (tty > 2) close(tty);
  if (chdir(workingDir.c_str()) != 0) _exit(126);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

bool PseudoTerminal::echoing() const {
  struct termios settings;
  return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

}  // namespace kelto::testing
