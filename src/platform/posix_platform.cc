#include "platform/posix_platform.h"

#include "platform/terminal.h"

namespace kelto {

PosixPlatform::PosixPlatform(const char* argv0)
    : system_(argv0 ? argv0 : ""),
      screen_(PosixScreen::detect(1)),
      keyboard_(0, 1),
      platform_{files_, system_, screen_, keyboard_} {
  installTerminalRestore();
}

PosixPlatform::~PosixPlatform() { restoreTerminal(); }

std::unique_ptr<PosixPlatform> makePosixPlatform(int argc, char** argv) {
  return std::make_unique<PosixPlatform>(argc > 0 && argv ? argv[0] : nullptr);
}

}  // namespace kelto
