// Entry point of keltomsg: the real platform and outputs, handed to the
// run; its exit code ends the process.
#include <string>
#include <vector>

#include "keltomsg/keltomsg.h"
#include "platform/posix_platform.h"
#include "platform/posix_text_output.h"

int main(int argc, char** argv) {
  auto posix = kelto::makePosixPlatform(argc, argv);
  kelto::Platform& platform = posix->platform();
  kelto::PosixTextOutput out(1), err(2);
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  kelto::exitKeltomsg(platform.system, out, err, kelto::runKeltomsg(platform, out, err, words));
}
