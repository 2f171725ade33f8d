// The environment, the program's path, the clock and the process end on
// Linux.
#ifndef KELTO_PLATFORM_POSIX_SYSTEM_H_
#define KELTO_PLATFORM_POSIX_SYSTEM_H_

#ifdef _WIN32
// On Windows the host's System is Win32System (win32/win32_system.h), under
// this name too, as for Files (posix_files.h).
#include "platform/win32/win32_system.h"
namespace kelto {
using PosixSystem = Win32System;
}  // namespace kelto
#else

#include <string>

#include "platform/platform.h"

namespace kelto {

class PosixSystem : public System {
 public:
  // `argv0` is the fallback for programPath where /proc is not mounted.
  explicit PosixSystem(std::string argv0 = {});

  std::string getEnv(std::string_view name) override;
  // The real path of /proc/self/exe (symbolic links resolved).
  std::string programPath() override;
  // The local time (localtime), hundredths cut from the nanoseconds.
  ClockReading now() override;
  // Writes out the screen's queued text first (terminal.h).
  void sleepMs(uint32_t ms) override;
  // Restores the terminal (queued screen text first), then exits with
  // `code` (atexit hooks run).
  [[noreturn]] void exitProcess(int code) override;

 private:
  std::string argv0_;
};

}  // namespace kelto

#endif  // _WIN32
#endif  // KELTO_PLATFORM_POSIX_SYSTEM_H_
