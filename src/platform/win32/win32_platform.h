// The real platform of the running program on Windows: only main() makes
// one, through the same makePosixPlatform call as on Linux
// (posix_platform.h includes this header there), so that no caller knows
// which system it runs on.
#ifndef KELTO_PLATFORM_WIN32_WIN32_PLATFORM_H_
#define KELTO_PLATFORM_WIN32_WIN32_PLATFORM_H_

#include <memory>

#include "platform/platform.h"
#include "platform/silent_screen.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

namespace kelto {

class Win32Platform {
 public:
  // Screen on standard output (or, with `silentScreen`, nowhere, so that
  // standard output is the program's own), keyboard on standard input;
  // Ctrl-C restores the console before the process ends.
  explicit Win32Platform(bool silentScreen = false);
  ~Win32Platform();
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Platform& platform() { return platform_; }
  Win32Files& files() { return files_; }

 private:
  Win32Files files_;
  Win32Screen screen_;
  Win32System system_;
  Win32Keyboard keyboard_;
  SilentScreen silent_;
  Platform platform_;
};

std::unique_ptr<Win32Platform> makePosixPlatform(int argc, char** argv, bool silentScreen = false);

}  // namespace kelto

#endif  // KELTO_PLATFORM_WIN32_WIN32_PLATFORM_H_
