#include "platform/win32/win32_platform.h"

namespace kelto {

Win32Platform::Win32Platform()
    : system_([this] { screen_.restore(); }),
      platform_{files_, system_, screen_, keyboard_} {
  installConsoleRestore(&screen_);
}

Win32Platform::~Win32Platform() {
  screen_.restore();
  installConsoleRestore(nullptr);
}

std::unique_ptr<Win32Platform> makePosixPlatform(int, char**) {
  return std::make_unique<Win32Platform>();
}

}  // namespace kelto
