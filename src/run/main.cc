// Entry point: creates the real platform and hands it to the run driver.
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  auto posix = kelto::makePosixPlatform(argc, argv);
  std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  kelto::runKelto(posix->platform(), parameters);
}
