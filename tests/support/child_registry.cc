// The child routines of a test binary and their start (child_process.h),
// the same on every system; starting and waiting for a child is the
// system's own (child_process.cc, and tests/windows/support on Windows).
#include <cstdio>
#include <map>

#include "support/child_process.h"

namespace kelto::testing {
namespace {

std::map<std::string, ChildMain>& children() {
  static std::map<std::string, ChildMain> registry;
  return registry;
}

}  // namespace

bool registerChild(const std::string& name, ChildMain main) {
  children()[name] = std::move(main);
  return true;
}

int runChildIfRequested(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != kChildFlag) return -1;
  auto it = children().find(argv[2]);
  if (it == children().end()) {
    std::fprintf(stderr, "no child routine named %s\n", argv[2]);
    return 127;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  return it->second(args);
}

}  // namespace kelto::testing
