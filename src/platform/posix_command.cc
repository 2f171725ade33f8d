// Running a command line with /bin/sh on Linux (PosixSystem::runCommand).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_system.h"

extern char** environ;

namespace kelto {
namespace {

constexpr size_t kErrorKeptBytes = 4096;
constexpr int kKillGraceMs = 1000;

int64_t monotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The process's environment with the request's variables set over it.
std::vector<std::string> environmentFor(const CommandRequest& request) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : request.environment) replaced = replaced || key == name;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [key, value] : request.environment) entries.push_back(key + "=" + value);
  return entries;
}

std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there now; false at the end of the pipe.
bool drain(int fd, std::string& kept) {
  char buffer[1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      kept.append(buffer, static_cast<size_t>(
                              std::min(kErrorKeptBytes - std::min(kErrorKeptBytes, kept.size()),
                                       static_cast<size_t>(got))));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void fillResult(int status, CommandResult& result) {
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

CommandResult PosixSystem::runCommand(const CommandRequest& request) {
  CommandResult result;
  std::vector<std::string> environment = environmentFor(request);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", dashC = "-c", commandLine = request.commandLine;
  char* argv[] = {shell.data(), dashC.data(), commandLine.data(), nullptr};

  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    result.firstErrorLine = std::strerror(errno);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    result.firstErrorLine = std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return result;
  }
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // A command that stops reading its input must not end this program.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);

  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // The command starts as a shell started it would: no signal blocked,
    // SIGPIPE at its default.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    if (devNull >= 0) dup2(devNull, 1);
    dup2(err[1], 2);
    if (chdir(request.workingDir.c_str()) != 0) {
      const char text[] = "cannot enter the program directory\n";
      [[maybe_unused]] ssize_t written = write(2, text, sizeof text - 1);
      _exit(126);
    }
    execve(argv[0], argv, envp.data());
    const char text[] = "/bin/sh cannot be run\n";
    [[maybe_unused]] ssize_t written = write(2, text, sizeof text - 1);
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  if (devNull >= 0) close(devNull);
  if (pid < 0) {
    result.firstErrorLine = std::strerror(errno);
    close(in[1]);
    close(err[0]);
    sigaction(SIGPIPE, &previous, nullptr);
    return result;
  }
  // Both sides set the group, so that it exists before either goes on.
  setpgid(pid, pid);
  result.started = true;

  int inFd = in[1];
  int errFd = err[0];
  setNonBlocking(errFd);
  size_t fed = 0;
  if (request.input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    setNonBlocking(inFd);
  }
  std::string errors;
  const int64_t deadline = monotonicMs() + request.timeLimitMs;
  int status = 0;
  bool exited = false;
  while (!exited) {
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) {
      exited = true;
      break;
    }
    const int64_t left = deadline - monotonicMs();
    if (left <= 0) break;
    pollfd fds[2];
    nfds_t count = 0;
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    // The child's end is not a descriptor to wait on: a short poll.
    poll(fds, count, static_cast<int>(std::min<int64_t>(left, 20)));
    if (inFd >= 0) {
      const ssize_t wrote = write(inFd, request.input.data() + fed, request.input.size() - fed);
      if (wrote > 0) fed += static_cast<size_t>(wrote);
      if (fed == request.input.size() || (wrote < 0 && errno != EAGAIN && errno != EINTR)) {
        close(inFd);
        inFd = -1;
      }
    }
    if (errFd >= 0 && !drain(errFd, errors)) {
      close(errFd);
      errFd = -1;
    }
  }
  if (!exited) {
    result.timedOut = true;
    kill(-pid, SIGTERM);
    const int64_t killAt = monotonicMs() + kKillGraceMs;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (monotonicMs() >= killAt) {
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      struct timespec pause = {0, 10 * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }
  fillResult(status, result);
  if (errFd >= 0) {
    drain(errFd, errors);
    close(errFd);
  }
  if (inFd >= 0) close(inFd);
  sigaction(SIGPIPE, &previous, nullptr);
  result.firstErrorLine = firstLine(errors);
  return result;
}

std::string PosixSystem::findProgram(std::string_view name) {
  auto runnable = [](const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) {
    return runnable(std::string(name)) ? std::string(name) : std::string();
  }
  const std::string path = getEnv("PATH");
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(':', start);
    std::string directory = path.substr(start, end == std::string::npos ? end : end - start);
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + std::string(name);
    if (runnable(candidate)) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

}  // namespace kelto
