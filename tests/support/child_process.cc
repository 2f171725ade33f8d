/*
 * Starts the running test binary again with fork and execv, and turns a finished child's wait
 * status into one int. The new process gets kChildFlag, the routine's name and its arguments,
 * which runChildIfRequested reads back from argv[1] on.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace kelto::testing {
namespace {

std::string selfPath() {
  char buffer[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for it.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = 0;
  return buffer;
}

}  // namespace

pid_t spawnChild(const std::string& name, const std::vector<std::string>& args) {
  return spawnChildWithStdio(name, args, -1, -1);
}

pid_t spawnChildWithStdio(const std::string& name, const std::vector<std::string>& args, int inFd,
                          int outFd) {
  std::string self = selfPath();
  pid_t pid = fork();
  if (pid != 0) return pid;
  // _exit leaves without running the atexit handlers and flushing the stdio buffers that fork
  // copied from the parent.
  if (inFd >= 0 && dup2(inFd, 0) < 0) _exit(126);
  if (outFd >= 0 && dup2(outFd, 1) < 0) _exit(126);
  std::vector<std::string> all = {self, kChildFlag, name};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(self.c_str(), argv.data());
  _exit(127);
}

int waitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace kelto::testing
