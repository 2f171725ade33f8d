// The real platform of the running program: only main() makes one.
//
//   int main(int argc, char** argv) {
//     auto posix = kelto::makePosixPlatform(argc, argv);
//     kelto::Platform& platform = posix->platform();
//     ...
//   }
//
// Making it installs the terminal restoration (terminal.h), so that every
// ending leaves the terminal as it was found; destroying it restores the
// terminal too.
#ifndef KELTO_PLATFORM_POSIX_PLATFORM_H_
#define KELTO_PLATFORM_POSIX_PLATFORM_H_

#ifdef _WIN32
// On Windows the same call makes the Win32 platform (win32/win32_platform.h).
#include "platform/win32/win32_platform.h"
#else

#include <memory>

#include "platform/platform.h"
#include "platform/posix_files.h"
#include "platform/posix_keyboard.h"
#include "platform/posix_screen.h"
#include "platform/posix_system.h"
#include "platform/silent_screen.h"

namespace kelto {

class PosixPlatform {
 public:
  // Screen on standard output (or, with `silentScreen`, nowhere, so that
  // standard output is the program's own), keyboard on standard input.
  explicit PosixPlatform(const char* argv0, bool silentScreen = false);
  ~PosixPlatform();
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Platform& platform() { return platform_; }
  PosixFiles& files() { return files_; }
  PosixSystem& system() { return system_; }
  PosixScreen& screen() { return screen_; }
  PosixKeyboard& keyboard() { return keyboard_; }

 private:
  PosixFiles files_;
  PosixSystem system_;
  PosixScreen screen_;
  PosixKeyboard keyboard_;
  SilentScreen silent_;
  Platform platform_;
};

std::unique_ptr<PosixPlatform> makePosixPlatform(int argc, char** argv, bool silentScreen = false);

}  // namespace kelto

#endif  // _WIN32
#endif  // KELTO_PLATFORM_POSIX_PLATFORM_H_
