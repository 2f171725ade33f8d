// Other processes for cross-process tests: the test binary runs itself again
// as the "other node". A child is a named function registered with
// KELTO_CHILD; spawnChild starts the binary with that name and arguments.
#ifndef KELTO_TESTS_SUPPORT_CHILD_PROCESS_H_
#define KELTO_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kelto::testing {

using ChildMain = std::function<int(const std::vector<std::string>& args)>;

// The first argument of a child's command line, before its name.
inline constexpr const char* kChildFlag = "--kelto-child";

// Registers a child routine under `name`; returns true (for static init).
bool registerChild(const std::string& name, ChildMain main);

// Starts this test binary as child `name` with `args`. Returns its pid.
pid_t spawnChild(const std::string& name, const std::vector<std::string>& args = {});

// Like spawnChild, with the child's standard input and output on `inFd` and
// `outFd` (-1 leaves one as it is); standard error stays shared.
pid_t spawnChildWithStdio(const std::string& name, const std::vector<std::string>& args, int inFd,
                          int outFd);

// Waits for a child and returns its exit code (128 + signal when killed).
int waitChild(pid_t pid);

// Runs a registered child if argv asks for one; returns -1 otherwise.
int runChildIfRequested(int argc, char** argv);

}  // namespace kelto::testing

#define KELTO_CHILD_CONCAT2(a, b) a##b
#define KELTO_CHILD_CONCAT(a, b) KELTO_CHILD_CONCAT2(a, b)
// KELTO_CHILD(name) { ... return exit code; }  with `args` in scope.
#define KELTO_CHILD(name)                                                             \
  static int KELTO_CHILD_CONCAT(kelto_child_, name)(const std::vector<std::string>&); \
  static const bool KELTO_CHILD_CONCAT(kelto_child_reg_, name) =                      \
      ::kelto::testing::registerChild(#name, KELTO_CHILD_CONCAT(kelto_child_, name)); \
  static int KELTO_CHILD_CONCAT(kelto_child_,                                         \
                                name)([[maybe_unused]] const std::vector<std::string>& args)

#endif  // KELTO_TESTS_SUPPORT_CHILD_PROCESS_H_
