/*
 * Wires the Windows parts into one Platform and has the screen restored on exitProcess, through
 * the console hook and on destruction.
 */
#include "platform/win32/win32_platform.h"

namespace kelto {

Win32Platform::Win32Platform(bool silentScreen)
    : system_([this] { screen_.restore(); }),
      platform_{files_, system_, silentScreen ? static_cast<Screen&>(silent_) : screen_,
                keyboard_} {
  installConsoleRestore(&screen_);
}

Win32Platform::~Win32Platform() {
  screen_.restore();
  installConsoleRestore(nullptr);
}

std::unique_ptr<Win32Platform> makePosixPlatform(int, char**, bool silentScreen) {
  return std::make_unique<Win32Platform>(silentScreen);
}

}  // namespace kelto
