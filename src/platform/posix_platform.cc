#include "platform/posix_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal.h"

namespace kelto {
namespace {

// A batch file may start the program with standard input, output or error
// closed. The next file opened would then take that descriptor, and the
// screen text would be written into it (CONFIG.RA, a message base): each
// closed one is given the null device before anything else is opened.
void fillClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

PosixPlatform::PosixPlatform(const char* argv0, bool silentScreen)
    : system_(argv0 ? argv0 : ""),
      screen_(silentScreen ? PosixScreen::Options{} : PosixScreen::detect(1)),
      keyboard_(0, 1),
      platform_{files_, system_, silentScreen ? static_cast<Screen&>(silent_) : screen_,
                keyboard_} {
  installTerminalRestore();
}

PosixPlatform::~PosixPlatform() { restoreTerminal(); }

std::unique_ptr<PosixPlatform> makePosixPlatform(int argc, char** argv, bool silentScreen) {
  fillClosedStandardDescriptors();
  return std::make_unique<PosixPlatform>(argc > 0 && argv ? argv[0] : nullptr, silentScreen);
}

}  // namespace kelto
