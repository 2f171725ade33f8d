// Entry point: creates the real platform and hands it to the run driver.
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "platform/posix_text_output.h"
#include "run/command_line.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  // With --json standard output carries the JSON object alone.
  auto posix = kelto::makePosixPlatform(argc, argv, kelto::wantsJson(parameters));
  kelto::PosixTextOutput standardOutput(1);
  kelto::runKelto(posix->platform(), parameters, &standardOutput);
}
